// Writes the seed corpora of the fuzz targets into fuzz/corpus: a few well-formed exchanges and
// files each target starts from. Run once after a format changes: fuzz_seed_writer <fuzz/corpus>.
#include "EcrHarness.h"
#include "JournalDocument.h"
#include "JournalGenerator.h"
#include "SimPrinter.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

QString Root;

void Put(const QString& Target, const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(Root + QLatin1Char('/') + Target);
    QFile f(Root + QLatin1Char('/') + Target + QLatin1Char('/') + Name);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}

// A command inside its own set: open, answer, close.
QByteArray Command(const QByteArray& Payload, uint8_t Error = 0) {
    return EcrAnswer({}, 0, 5, ecrpacket::CopOpenSet) + EcrAnswer(Payload, Error) +
           EcrAnswer({}, 0, 5, ecrpacket::CopCloseSet);
}

QByteArray Fields(const QStringList& F) {
    return win1251::Encode(QStringLiteral("P\t") + F.join(QLatin1Char('\t')) + QLatin1Char('\t'));
}

const QByteArray Article = Fields({"5", "1", "1", "1", "0", "12.50", "125.00", "10.000", "3.000", "4820000000001", "",
                                   "", "", QStringLiteral("Хлеб"), "0"});

void RegisterSeeds(const jw::TJournalDocument& Doc) {
    const QString t = QStringLiteral("register_answers");
    // 0: session
    Put(t, "session",
        QByteArray(1, '\0') + Command(Fields({"ТВ00000042"})) +
            EcrAnswer("0\t1\t1\t1\t0\t", 0, 255, ecrpacket::CopOpenSet) + Command("P\t"));
    Put(t, "session-refused",
        QByteArray(1, '\0') + Command("F\t-3\tНет такого параметра\t") + EcrAnswer({}, 13, 255, ecrpacket::CopOpenSet) +
            Command("E12", 13));
    // 1: journal
    QByteArray journal(1, '\1');
    journal += Command(Fields({"010324080000", "310324200000", "1", "40"}));
    journal += Command(Fields({"010324080000", "310324200000", "7", "9"}));
    journal += Command(Fields(Doc.HeaderAnswer()));
    for (const QString& r : Doc.Base64Records().mid(0, 3))
        journal += Command(Fields({r}));
    journal += Command(Fields({Doc.PrintedLines().value(0)}));
    Put(t, "journal", journal);
    Put(t, "journal-end", QByteArray(1, '\1') + Command("F\t-5000\t\t") + Command("F\t-5000\t\t"));
    // 2: articles
    Put(t, "articles",
        QByteArray(1, '\2') + Command(Article) + Command(Article) + Command(Article) + Command("P\t") +
            Command(Fields({"21"})));
    // 3: parameters
    Put(t, "parameters",
        QByteArray(1, '\3') + Command(Fields({"ТВ00000042"})) + Command(Fields({"МАГАЗИН"})) + Command(Fields({"21"})) +
            EcrAnswer(win1251::Encode(QStringLiteral("P\tРядок 2\t"))));
    // 4: bare packets
    Put(t, "packets",
        QByteArray(1, '\4') + EcrAnswer("0\t", 0, 9, ecrpacket::CopOpenSet) +
            EcrAnswer({}, 0, 5, ecrpacket::CopOpenSet) + EcrAnswer("P\t80\t") +
            EcrAnswer({}, 0, 5, ecrpacket::CopCloseSet));
}

void ArticleSeeds() {
    const QString t = QStringLiteral("article_answer");
    Put(t, "article", Article);
    Put(t, "refused", "F\t-1\tНет артикула\t");
    Put(t, "big-values",
        Fields({"4294967295", "255", "255", "255", "255", "99999999.99", "-0.01", "0.001", "1e3", "", "", "", "", "",
                "4294967295"}));
}

// A printer answer frame as the printer sends it, status bytes given without their 0x80.
QByteArray Frame(uint8_t Cmd, const QString& Data, const std::array<uint8_t, 6>& Status = {}) {
    return regsim::TSimPrinter::EncodeAnswer(0x21, Cmd, win1251::Encode(Data), Status);
}

void PrinterSeeds() {
    const QString t = QStringLiteral("fp_frames");
    Put(t, "answers",
        Frame(0x71, "41") + Frame(0x6B, "P,12,А,1,12.50,0.000,Хлеб") + Frame(0x6B, "P,12,А,1") + Frame(0x31, "") +
            Frame(0x35, "F,0"));
    Put(t, "busy-nak", QByteArray("\x16\x16") + Frame(0x71, "7") + QByteArray("\x15") + Frame(0x6B, "F"));
    Put(t, "error-status", Frame(0x71, "7", {0x20, 0, 0x04, 0, 0, 0}));
}

void JournalSeeds(const QList<jw::TJournalDocument>& Docs) {
    const QString t = QStringLiteral("journal_records");
    for (int i = 0; i < Docs.size(); ++i) {
        QByteArray text;
        for (int j = i; j < std::min<int>(i + 2, Docs.size()); ++j) {
            text += jw::ToBase64(Docs[j].HeaderBytes()).toLatin1() + '\n';
            for (const QString& r : Docs[j].Base64Records())
                text += r.toLatin1() + '\n';
            text += '\n';
        }
        Put(t, QStringLiteral("docs-%1").arg(i, 2, 10, QLatin1Char('0')), text);
    }
}

void FileSeeds() {
    Put("csv_articles", "articles",
        win1251::Encode(QStringLiteral("ТВ00000042;5;Хлеб;12.5;3;1;1;1;0;4820000000001;;;\r\n"
                                       "0;6;\"Молоко \"\"Ферма\"\"; 1л\";28,90;0;1;2;2;0;;;;\r\n"
                                       ";7;'Сыр';;;;;;;;;;\r\n")));
    Put("csv_articles", "utf8-bom",
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("0;8;Чай;1.5;1;1;1;1;0;;;;\n").toUtf8());
    Put("xml_articles", "articles",
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ARTICLES><Art SERIAL=\"ТВ00000042\" CODE=\"5\" "
                       "NAME=\"Хлеб\" PRICE=\"12.5\" AMOUNT=\"3\" NUMDEP=\"1\" AGROUP=\"1\" TAX=\"1\" FLAG=\"0\" "
                       "BARCODE=\"4820000000001\" BARCODE2=\"\" LCODE=\"\" LAMOUNT=\"1e2\"/><Art code=\"6\" "
                       "name=\"Молоко &amp; кефир\"><inner CODE=\"9\"/></Art></ARTICLES>\n")
            .toUtf8());
    Put("settings_file", "settings",
        win1251::Encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n"
                                       "  <Port>5001</Port>\n  <AutoConnect>True</AutoConnect>\n"
                                       "  <Shop>Магазин &lt;1&gt;</Shop>\n  <Empty/>\n</Config>\n")));
    Put("settings_file", "utf8",
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Grid><Width a=\"1\">"
                       "120</Width></Grid><Name>Ελληνικά</Name></Config>")
            .toUtf8());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    Root = QString::fromLocal8Bit(argv[1]);
    jw::TGeneratorOptions options;
    options.Seed = 7;
    options.Receipts = 12;
    options.ReceiptsPerShift = 5;
    options.Articles = 8;
    jw::TJournalGenerator generator(options);
    QList<jw::TJournalDocument> docs;
    uint16_t operation = 1;
    while (auto d = generator.Next()) {
        docs.append(jw::WriteDocument(*d, operation));
        operation += static_cast<uint16_t>(docs.last().Records().size());
    }
    RegisterSeeds(docs.first());
    ArticleSeeds();
    PrinterSeeds();
    JournalSeeds(docs);
    FileSeeds();
    return 0;
}
