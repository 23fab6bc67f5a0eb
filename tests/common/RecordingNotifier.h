// A notifier for tests: records every message, question and status, answers questions from a queue.
#pragma once

#include "Notifier.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <mutex>

class TRecordingNotifier : public INotifier {
public:
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Status(const QString& text, int percent) override;

    // The next answers to Confirm; when empty, DefaultAnswer.
    QList<bool> Answers;
    bool DefaultAnswer = true;

    QStringList Messages;
    QStringList Questions;
    QList<QPair<QString, int>> Statuses;

private:
    std::mutex FLock;
};
