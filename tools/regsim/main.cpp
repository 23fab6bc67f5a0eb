// The register simulator as a program: listens on 127.0.0.1, prints "PORT <n>" and serves until
// it is interrupted. With --pty it also answers as the register's fiscal-printer side on a new
// pseudo-terminal and prints "PTY <path>", the device to give as the serial port.
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "SimPrinter.h"
#include "Win1251.h"

#include <QDate>
#include <QString>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <set>

namespace {

// Prints the option summary to stderr; main shows it and exits with status 2 whenever an argument
// is unknown, lacks its value or falls outside the accepted ranges.
void Usage() {
    std::fprintf(stderr,
                 "usage: regsim [--port N] [--serial TEXT] [--close-after N] [--articles N] [--param KEY=VALUE]...\n"
                 "              [--journal-days N [--journal-docs N] [--journal-payments] [--journal-mismatches P]\n"
                 "              [--journal-leave-out N[,N...]]] [--pty]\n"
                 "  --port N         port on 127.0.0.1; 0 (default) takes a free one\n"
                 "  --serial TEXT    the serial number (10 characters, Cyrillic allowed)\n"
                 "  --close-after N  close each connection after answering N requests\n"
                 "  --articles N     start with articles 1 to N of made-up values\n"
                 "  --param KEY=VALUE  a named setting: SimPin, APN0, Header3 (header line 4), ...;\n"
                 "                   an empty VALUE leaves it empty\n"
                 "  --journal-days N a generated journal of the N days up to today\n"
                 "  --journal-docs N receipts a day in that journal (default 40)\n"
                 "  --journal-payments  receipts paid in cash with change, by card and split between them\n"
                 "  --journal-mismatches P  P per cent of receipts with a total check a kopeck or more off\n"
                 "  --journal-leave-out N,...  documents numbered but missing from the journal\n"
                 "  --pty            also serve the serial line on a pseudo-terminal\n");
}

} // namespace

// Parses the options, builds the simulator with its articles, parameters and journal, starts
// serving, then blocks until SIGINT or SIGTERM. Exit status is 0 after a stop signal, 1 when the
// listener or pseudo-terminal cannot be opened, and 2 on bad arguments.
int main(int argc, char** argv) {
    long port = 0;
    QString serial;
    int closeAfter = -1;
    long articles = 0;
    bool pty = false;
    long journalDays = 0;
    long journalDocs = 40;
    bool journalPayments = false;
    long journalMismatches = 0;
    // Holds the document numbers named by --journal-leave-out; giving the option several times
    // adds to the same set.
    std::set<uint32_t> leftOut;
    // Turns false once any listed number fails to parse, so one bad entry such as the "x" in
    // "3,x,7" rejects the whole command line after parsing ends.
    bool leftOutOk = true;
    QList<QPair<QByteArray, QString>> params;
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value is recognized only when another argument follows it, so
        // "--port" as the last argument falls through to the usage message.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            // Text that is not a number parses as 0, which passes the range check below and asks
            // for a free port.
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--serial") == 0 && hasValue) {
            serial = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--close-after") == 0 && hasValue) {
            closeAfter = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--articles") == 0 && hasValue) {
            articles = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--journal-days") == 0 && hasValue) {
            journalDays = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--journal-docs") == 0 && hasValue) {
            journalDocs = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--journal-payments") == 0) {
            journalPayments = true;
        } else if (std::strcmp(argv[i], "--journal-mismatches") == 0 && hasValue) {
            journalMismatches = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--journal-leave-out") == 0 && hasValue) {
            for (const QByteArray& n : QByteArray(argv[++i]).split(',')) {
                bool ok = false;
                const uint number = n.trimmed().toUInt(&ok);
                leftOutOk = leftOutOk && ok;
                leftOut.insert(number);
            }
        } else if (std::strcmp(argv[i], "--param") == 0 && hasValue && std::strchr(argv[i + 1], '=') != nullptr) {
            const QString pair = QString::fromLocal8Bit(argv[++i]);
            // Splits at the first '=', so "APN0=a=b" sets APN0 to "a=b", and "Header3=" sets an
            // empty value.
            const qsizetype at = pair.indexOf(QLatin1Char('='));
            params.append({pair.left(at).toLatin1(), pair.mid(at + 1)});
        } else if (std::strcmp(argv[i], "--pty") == 0) {
            pty = true;
        } else {
            Usage();
            return 2;
        }
    }
    // The ranges are checked only after the whole command line has been read.
    if (port < 0 || port > 65535 || articles < 0 || articles > regsim::TSimArticleTable::MaxCode || journalDays < 0 ||
        journalDays > 366 || journalDocs < 1 || journalDocs > 10000 || journalMismatches < 0 ||
        journalMismatches > 100 || !leftOutOk) {
        Usage();
        return 2;
    }

    // The serving thread must not take the stop signals; this thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads started after this point inherit the blocked mask, so the signals stay pending until
    // sigwait below collects them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    regsim::TRegisterSimulator simulator;
    if (!serial.isEmpty())
        simulator.SetSerial(serial);
    simulator.SetCloseAfterPackets(closeAfter);
    for (const auto& [key, value] : params)
        simulator.SetParameter(key, win1251::Encode(value));
    // Inserts sample articles with codes 1 to articles, so --articles 3 gives codes 1, 2 and 3.
    simulator.WithState([&](regsim::TSimState& State) {
        for (long code = 1; code <= articles; ++code)
            State.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    // The journal is always there; it holds documents only when asked to.
    auto journal = std::make_shared<regsim::TSimJournal>();
    regsim::InstallJournal(simulator, journal);
    if (journalDays > 0) {
        jw::TGeneratorOptions options;
        options.Seed = 1;
        // With --journal-days 7 the first day is today minus 6, so the seven days end with today.
        options.FirstDay = QDate::currentDate().addDays(1 - journalDays);
        options.ReceiptsPerShift = static_cast<int>(journalDocs);
        // The total is days times receipts per day, so 7 days of 40 give 280. The limits of 366
        // and 10000 keep this product within int.
        options.Receipts = static_cast<int>(journalDays * journalDocs);
        options.PaymentForms = journalPayments;
        options.MismatchPercent = static_cast<int>(journalMismatches);
        options.LeftOut = leftOut;
        journal->Generate(options);
    }
    // The port was already checked to lie within 0..65535, so the cast keeps its value.
    if (!simulator.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "regsim: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    // Prints the port the simulator is listening on, which is the freely chosen one when --port
    // was 0.
    std::printf("PORT %u\n", simulator.Port());
    // The printer is created even without --pty, but here it serves only when StartPty runs;
    // command 255 forwards to this simulator.
    regsim::TSimPrinter printer(&simulator);
    if (pty) {
        if (!printer.StartPty()) {
            std::fprintf(stderr, "regsim: cannot open a pseudo-terminal\n");
            return 1;
        }
        std::printf("PTY %s\n", printer.SlavePath().toLocal8Bit().constData());
    }
    // Without a flush, the PORT and PTY lines could stay buffered in a pipe while main blocks in
    // sigwait.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    // Stopping the printer first means no command 255 can reach the simulator after the simulator
    // has stopped.
    printer.Stop();
    simulator.Stop();
    return 0;
}
