// The panels of the window's status bar: panel 0 a status text of a set width, panel 1 the rest of
// the bar, in which the window places its progress bar whenever the panel is laid out anew. Panel 1
// keeps room for the progress bar: panel 0 gives way when the bar is narrower than both.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

class TStatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget* parent = nullptr);

    void SetPanel0Width(int width);
    int Panel0Width() const { return FPanel0Width; }

    QLabel* Panel0;
    QWidget* Panel1;
    // Called with panel 1 and its rectangle (in the panel's coordinates) after each layout.
    std::function<void(int panel, const QRect& rect)> OnDrawPanel;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    int FPanel0Width = 500;
};
