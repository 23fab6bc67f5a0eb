/*
 * Reads and writes the settings tree. ParseXmlDocument first decides whether to decode a document
 * declared "ANSI" itself. Parse then turns QXmlStreamReader events into TXmlElement nodes, keeping
 * unclosed elements on a stack capped at MaxDepth. WriteElement cleans text and values with
 * XmlStorableText. WriteXmlDocument then picks Windows-1251 with character references, or UTF-8
 * when a name does not fit that code page. XmlErrorText turns the reader's English error into
 * Russian.
 */
#include "XmlElement.h"

#include "Win1251.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Each element taken from pending has its children moved out and its list cleared before it is
// destroyed, so its own destructor finds nothing and the call depth stays the same whatever the
// tree depth.
TXmlElement::~TXmlElement() {
    // Children are taken over level by level, so no destructor runs deeper than one element.
    std::vector<std::unique_ptr<TXmlElement>> pending = std::move(Children);
    while (!pending.empty()) {
        std::unique_ptr<TXmlElement> e = std::move(pending.back());
        pending.pop_back();
        for (auto& child : e->Children)
            pending.push_back(std::move(child));
        e->Children.clear();
    }
}

QString XmlStorableText(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // A valid high-low pair is passed whole; a low surrogate reached on its own has no high
        // one before it and is replaced.
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i; // a whole pair
            continue;
        }
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        if (control || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

TXmlElement* TXmlElement::AddChild(const QString& name) {
    Children.push_back(std::make_unique<TXmlElement>(name));
    return Children.back().get();
}

// Depth-first, so the first child's whole subtree is searched before the second child. In
// <a><b><c/></b><c/></a>, searching a for "c" returns the c inside b. The recursion is as deep as
// the tree, at most MaxDepth for a parsed one.
TXmlElement* TXmlElement::FindDescendant(const QString& name) {
    for (const auto& child : Children) {
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
        if (TXmlElement* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

namespace {

// "ANSI" is not an encoding an XML reader knows: such a document is Windows-1251 text, decoded here
// and handed over without its encoding declaration.
bool DeclaresAnsi(const QByteArray& bytes) {
    static const QRegularExpression decl(QStringLiteral(R"(^\s*<\?xml[^>]*\sencoding\s*=\s*["']ANSI["'])"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Only the first 512 bytes are looked at, read as Latin-1 so each byte is one character. The
    // declaration must open the document after optional whitespace, and "ansi" matches in any
    // case.
    return decl.match(QString::fromLatin1(bytes.left(512))).hasMatch();
}

QString WithoutEncodingDeclaration(QString text) {
    // The backreference \1 makes the closing quote match the opening one.
    static const QRegularExpression enc(QStringLiteral(R"(\s+encoding\s*=\s*(["'])[^"']*\1)"));
    // Only the text before the first "?>" is edited, so an "encoding=" later in the document is
    // left alone.
    const qsizetype end = text.indexOf(QStringLiteral("?>"));
    if (end < 0)
        return text;
    QString decl = text.left(end);
    decl.remove(enc);
    return decl + text.mid(end);
}

std::unique_ptr<TXmlElement> Parse(QXmlStreamReader& reader, QString* error) {
    // Owns the whole tree, so freeing it on error frees everything built so far.
    std::unique_ptr<TXmlElement> root;
    // The elements not yet closed, innermost last.
    std::vector<TXmlElement*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Checked before the element is made, so nesting exactly MaxDepth deep is accepted and
            // one level more fails. raiseError ends the loop through atEnd() and sets a custom
            // error whose text XmlErrorText passes on unchanged.
            if (open.size() >= static_cast<size_t>(TXmlElement::MaxDepth)) {
                reader.raiseError(QStringLiteral("элементы вложены глубже %1 уровней").arg(TXmlElement::MaxDepth));
                break;
            }
            TXmlElement* element = nullptr;
            if (open.empty()) {
                root = std::make_unique<TXmlElement>(reader.name().toString());
                element = root.get();
            } else {
                element = open.back()->AddChild(reader.name().toString());
            }
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Whitespace-only text and text outside the root are dropped. All text of one element
            // is joined, so <a>x<b/>y</a> gives a the Text "xy".
            if (!open.empty() && !reader.isWhitespace())
                open.back()->Text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("строка %1, столбец %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(XmlErrorText(reader));
        return nullptr;
    }
    return root;
}

// Recurses once per level, as deep as the tree.
void WriteElement(QXmlStreamWriter& writer, const TXmlElement& element) {
    writer.writeStartElement(element.Name);
    for (const auto& [name, value] : element.Attributes)
        writer.writeAttribute(name, XmlStorableText(value));
    if (!element.Text.isEmpty()) {
        // A reader turns a carriage return written as it stands into a line feed; written as a
        // character reference it comes back as it was.
        const QStringList pieces = XmlStorableText(element.Text).split(u'\r');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                writer.writeEntityReference(QStringLiteral("#13"));
            // A text that is only "\r" writes just "&#13;".
            if (!pieces[i].isEmpty())
                writer.writeCharacters(pieces[i]);
        }
    }
    for (const auto& child : element.Children)
        WriteElement(writer, *child);
    writer.writeEndElement();
}

// Names are checked because they cannot be written as character references; text and attribute
// values can.
bool NamesFitAnsi(const TXmlElement& element) {
    if (!win1251::CanEncode(element.Name))
        return false;
    for (const auto& attribute : element.Attributes) {
        if (!win1251::CanEncode(attribute.first))
            return false;
    }
    for (const auto& child : element.Children) {
        if (!NamesFitAnsi(*child))
            return false;
    }
    return true;
}

// Outside names, every character can be a character reference: those the code page lacks become one.
QString WithCharacterReferences(const QString& text) {
    // Applied to the whole written body. Markup is ASCII and names already fit, so only text and
    // values get references: U+2605 becomes "&#x2605;", and a surrogate pair for U+1F600 becomes
    // one "&#x1F600;".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.unicode() < 0x80 || win1251::CanEncode(QStringView(&ch, 1))) {
            out.append(ch);
            continue;
        }
        char32_t code = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(ch, text[++i]);
        out += QStringLiteral("&#x") + QString::number(static_cast<uint>(code), 16).toUpper() + u';';
    }
    return out;
}

} // namespace

QString XmlErrorText(const QXmlStreamReader& reader) {
    // Error kinds with a fixed meaning are answered directly; the rest are matched by the reader's
    // English message below.
    switch (reader.error()) {
    case QXmlStreamReader::NoError:
        return QString();
    case QXmlStreamReader::CustomError:
        return reader.errorString();
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QStringLiteral("документ обрывается, не закрыв всех элементов");
    case QXmlStreamReader::UnexpectedElementError:
        return QStringLiteral("неожиданный элемент");
    default:
        break;
    }
    // The reader's own words for a document that is not well-formed, each with its Russian form;
    // a captured part (a name or a character) is kept.
    static const struct {
        const char* english;
        const char* russian;
    } texts[] = {
        {R"(^Premature end of document\.$)", "документ обрывается, не закрыв всех элементов"},
        {R"(^Extra content at end of document\.$)", "лишний текст после конца документа"},
        {R"(^Opening and ending tag mismatch\.$)", "закрывающий тег не соответствует открывающему"},
        {R"(^Invalid XML character\.$)", "недопустимый в XML символ"},
        {R"(^Encountered incorrectly encoded content\.$)", "текст не в той кодировке, что объявлена"},
        {R"(^Invalid entity value\.$)", "неверное значение сущности"},
        {R"(^Sequence ']]>' not allowed in content\.$)", "последовательность ']]>' недопустима в тексте"},
        {R"(^Namespace prefix '(.*)' not declared$)", "префикс пространства имён '%1' не объявлен"},
        {R"(^Illegal namespace declaration\.$)", "недопустимое объявление пространства имён"},
        {R"(^Attribute '(.*)' redefined\.$)", "атрибут '%1' указан дважды"},
        {R"(^Invalid XML version string\.$)", "неверная строка версии XML"},
        {R"(^Unsupported XML version\.$)", "версия XML не поддерживается"},
        {R"(^(.*) is an invalid encoding name\.$)", "'%1' не является именем кодировки"},
        {R"(^Encoding (.*) is unsupported$)", "кодировка %1 не поддерживается"},
        {R"(^Invalid attribute in XML declaration\.$)", "недопустимый атрибут в объявлении XML"},
        {R"(^XML declaration not at start of document\.$)", "объявление XML стоит не в начале документа"},
        {R"(^Expected character data\.$)", "ожидался текст"},
        {R"(^Recursive entity detected\.$)", "сущность ссылается сама на себя"},
        {R"(^Start tag expected\.$)", "ожидался открывающий тег"},
        {R"(^Entity '(.*)' not declared\.$)", "сущность '%1' не объявлена"},
        {R"(^Reference to unparsed entity '(.*)'\.$)", "ссылка на неразбираемую сущность '%1'"},
        {R"(^Reference to external entity '(.*)' in attribute value\.$)",
         "ссылка на внешнюю сущность '%1' в значении атрибута"},
        {R"(^Invalid character reference\.$)", "неверная ссылка на символ"},
        {R"(^Invalid document\.$)", "документ составлен неверно"},
        {R"(^Invalid processing instruction name\.$)", "неверное имя инструкции обработки"},
        {R"(^(.*) is an invalid processing instruction name\.$)", "'%1' не является именем инструкции обработки"},
        {R"(^Expected (.*), but got '(.*)'\.$)", "ожидалось %1, а встретилось '%2'"},
        {R"(^Unexpected '(.*)'\.$)", "неожиданное '%1'"},
    };
    const QString english = reader.errorString();
    // Patterns are tried in table order and the first match wins.
    for (const auto& t : texts) {
        const QRegularExpression pattern(QString::fromLatin1(t.english));
        const QRegularExpressionMatch m = pattern.match(english);
        if (!m.hasMatch())
            continue;
        QString russian = QString::fromUtf8(t.russian);
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            russian = russian.arg(m.captured(i).replace(QStringLiteral(" or "), QStringLiteral(" или ")));
        return russian;
    }
    // An English text missing from the table still gets a Russian message, without the reader's
    // detail.
    return QStringLiteral("документ XML составлен неверно");
}

std::unique_ptr<TXmlElement> ParseXmlDocument(const QByteArray& bytes, QString* error) {
    if (DeclaresAnsi(bytes)) {
        // The reader gets already decoded text with the unknown encoding name removed.
        QXmlStreamReader reader(WithoutEncodingDeclaration(win1251::Decode(bytes)));
        return Parse(reader, error);
    }
    // Other documents go to the reader as bytes, and it works out their encoding itself.
    QXmlStreamReader reader(bytes);
    return Parse(reader, error);
}

QByteArray WriteXmlDocument(const TXmlElement& root) {
    QString body;
    // Written to a QString first, so the encoding can be chosen after all names have been checked.
    QXmlStreamWriter writer(&body);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    WriteElement(writer, root);
    // The writer puts a line break before the root as if a declaration preceded it; ours is added below.
    if (body.startsWith(u'\n'))
        body.remove(0, 1);
    body += u'\n';
    // One element or attribute name outside Windows-1251 makes the whole file UTF-8; its text then
    // needs no references.
    if (!NamesFitAnsi(root))
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body.toUtf8();
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n") +
           win1251::Encode(WithCharacterReferences(body));
}
