// A small element tree for the settings file: elements with their text, attributes and children,
// read from any well-formed document and written in the indented layout.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

class TXmlElement {
public:
    explicit TXmlElement(const QString& name = QString()) : Name(name) {}
    // Tears the tree down without recursion, however deep it is.
    ~TXmlElement();
    TXmlElement(TXmlElement&&) = default;
    TXmlElement& operator=(TXmlElement&&) = default;

    // How deeply elements may nest in a document the reader accepts; a settings file needs a few levels.
    static constexpr int MaxDepth = 256;

    QString Name;
    // The element's own text (whitespace between child elements is not kept).
    QString Text;
    QList<QPair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TXmlElement>> Children;

    // No text, no attributes, no children.
    bool IsEmpty() const { return Text.isEmpty() && Attributes.isEmpty() && Children.empty(); }
    TXmlElement* AddChild(const QString& name);
    // The first element below this one, depth-first in document order, whose name equals name
    // without regard to case; nullptr when there is none.
    TXmlElement* FindDescendant(const QString& name);
};

class QXmlStreamReader;

// The reader's error in Russian: why the document cannot be read (what a custom error of the
// program says stands as it is). Line and column are the caller's to add.
QString XmlErrorText(const QXmlStreamReader& reader);

// Reads a document in UTF-8, UTF-16, a standard encoding it declares, or the Windows-1251 text of a
// document declaring "ANSI". Returns its root element, or nullptr and a reason in *error; elements
// nested deeper than TXmlElement::MaxDepth make the document unreadable.
std::unique_ptr<TXmlElement> ParseXmlDocument(const QByteArray& bytes, QString* error);

// The text with every character no XML document can hold (control characters other than TAB, LF
// and CR, a surrogate without its pair, U+FFFE and U+FFFF) replaced by U+FFFD. Written as it
// stands or as a character reference, such a character would make the whole file unreadable.
QString XmlStorableText(const QString& text);

// Writes the document in the indented layout, declared "ANSI" and stored in Windows-1251;
// characters outside that code page are written as character references, so nothing is lost. A
// document whose element or attribute names need such characters is written in UTF-8 and declared
// so. Texts and attribute values are written as XmlStorableText gives them.
QByteArray WriteXmlDocument(const TXmlElement& root);
