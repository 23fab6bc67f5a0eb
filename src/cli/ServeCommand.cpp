/*
 * Runs the serve command. It loads the web settings from the program's settings file, lets
 * --listen replace the address, and then does one of three things: stores a new web-view password,
 * prints a login link, or starts the web server. Before serving, any address other than loopback
 * is refused while no password is stored, and with HTTPS the certificate and key are read first.
 * TWebApp answers each request the server takes, and each request is logged to the service's log
 * file. The command then sleeps in 100 ms steps until SIGTERM or the service's stop flag, and
 * stops the server.
 */
#include "ServeCommand.h"

#include "CancelFlag.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "DataFolder.h"
#include "InputFile.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "TvRROInit.h"
#include "VekLogFile.h"
#include "WebAccess.h"
#include "WebApp.h"
#include "WebSettings.h"

#include <QFile>
#include <QTextStream>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Written only by the SIGTERM handler and read by the serving loop; volatile sig_atomic_t makes
// the handler's write one the loop is sure to see.
volatile std::sig_atomic_t TermRequested = 0;

// Only sets the flag, which is all a signal handler may safely do here.
void OnTerm(int) {
    TermRequested = 1;
}

// A line of standard input; on a terminal asked with Prompt and not shown as it is typed.
QString ReadSecretLine(const QString& Prompt) {
    // Without a terminal (piped input) no prompt is shown and echo is left alone.
    const bool terminal = ::isatty(::fileno(stdin)) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(Prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
        ::tcgetattr(::fileno(stdin), &saved);
        termios quiet = saved;
        // Only ECHO is cleared, so line editing stays on and the read still ends on Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(::fileno(stdin), TCSANOW, &quiet);
    }
    char buffer[512];
    // Reads up to a newline or 511 bytes, whichever comes first; false at end of input or on
    // error, which gives an empty string.
    const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (terminal) {
        ::tcsetattr(::fileno(stdin), TCSANOW, &saved);
        // The Enter typed was not echoed, so a newline is printed to leave the prompt line.
        std::fputs("\n", stderr);
    }
    if (!read)
        return QString();
    QString line = QString::fromUtf8(buffer);
    // Strips every trailing newline and carriage return, so "secret\r\n" becomes "secret".
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

int SetPassword(TCliContext& C) {
    const QString password = ReadSecretLine(QStringLiteral("Пароль веб-просмотра: "));
    // The second prompt is asked only on a terminal; from a pipe the single line read is stored as
    // it is.
    if (::isatty(::fileno(stdin)) == 1 && ReadSecretLine(QStringLiteral("Еще раз: ")) != password) {
        C.Notifier.ShowMessage(QStringLiteral("Пароли не совпадают; пароль не изменен."));
        return ceFailed;
    }
    QString error;
    if (!webaccess::SetPassword(DataDir(), password, &error)) {
        C.Notifier.ShowMessage(error + QStringLiteral(" Пароль не изменен."));
        return ceFailed;
    }
    C.Notifier.ShowMessage(QStringLiteral("Пароль веб-просмотра сохранен."));
    return ceOK;
}

bool ReadPem(TCliContext& C, const QString& Path, QByteArray& Text) {
    QFile f(Path);
    QString error;
    // Text is assigned inside the condition, so it holds whatever was read even when that is
    // nothing; an empty file counts as a failure, and at most 1 MiB is read.
    if (OpenInputFile(f, error) && (Text = f.read(1024 * 1024)).size() > 0)
        return true;
    if (!error.isEmpty())
        C.Notifier.ShowMessage(error);
    // Names both setting keys, so the user knows where to change the path, whatever the cause.
    C.Notifier.ShowMessage(QStringLiteral("Не удалось прочитать файл \"%1\" (%2 или %3 в файле настроек)")
                               .arg(Path, QString::fromLatin1(WebCertificateKey), QString::fromLatin1(WebKeyKey)));
    return false;
}

} // namespace

int ServeCommand(TCliContext& C) {
    TMyConfigFile cfg;
    // A failed load is reported only when it has something to tell; serving goes on with what
    // ReadWebSettings makes of the file.
    if (cfg.LoadConfig(ProgramSettingsFileName()) != 0 && !cfg.ErrorToTell().isEmpty())
        C.Notifier.ShowMessage(cfg.ErrorText());
    TWebSettings settings = ReadWebSettings(cfg);
    if (C.Options.Has(cliopt::Listen))
        settings.Listen = C.Options.Value(cliopt::Listen);
    TListenAddress listen;
    QString error;
    if (!ParseListenAddress(settings.Listen, listen, &error)) {
        C.Notifier.ShowMessage(error);
        return ceUsage;
    }
    // The listen address is checked before this branch and the login-link branch, so a bad
    // --listen ends both with ceUsage; the link is built from that address.
    if (C.Options.Has(cliopt::SetPassword))
        return SetPassword(C);
    if (C.Options.Has(cliopt::LoginLink)) {
        const QString token = webaccess::NewLoginToken(DataDir(), &error);
        if (token.isEmpty()) {
            C.Notifier.ShowMessage(error);
            return ceFailed;
        }
        C.Print(LoginLinkText(listen, settings.Https(), token));
        return ceOK;
    }
    // Loopback can only be reached from this machine; any other address needs a stored password,
    // checked again on each start.
    if (!IsLoopbackAddress(listen.Address) && !webaccess::PasswordSet(DataDir())) {
        C.Notifier.ShowMessage(
            QStringLiteral("Веб-просмотр на адресе %1 был бы виден всей сети, а пароль не задан. Сначала задайте "
                           "пароль: talvora-zevo-cli serve --set-password")
                .arg(listen.Address));
        return ceFailed;
    }
    TWebTls tls;
    // Reads the files only for HTTPS; otherwise tls stays empty and the server speaks plain http,
    // as the started line reports.
    if (settings.Https() && (!ReadPem(C, settings.Certificate, tls.Certificate) || !ReadPem(C, settings.Key, tls.Key)))
        return ceFailed;

    TVekLogFile* log = C.Service.LogFile();
    // log may be null, so each call checks it before writing.
    const TWebRequestLog logLine = [log](const QString& Line) {
        if (log)
            log->AddToConsole(Line);
    };
    TWebSessions sessions;
    TWebJobs jobs(C.Service.Database(), 2, 64, log);
    TWebApp app(DataDir(), sessions, logLine);
    // app is declared before server and captured by reference; locals are destroyed in reverse
    // order, so the server goes first.
    TWebServer server([&app](const TWebRequest& R) { return app.Handle(R); }, jobs, logLine);
    if (!server.Start(listen.Address, listen.Port, tls, &error)) {
        C.Notifier.ShowMessage(error);
        return ceFailed;
    }
    const QString started = QStringLiteral("Веб-просмотр: %1://%2:%3/")
                                .arg(tls.Empty() ? QStringLiteral("http") : QStringLiteral("https"), listen.Address)
                                .arg(server.Port());
    C.Print(started);
    logLine(started);

    // The previous SIGTERM action is saved and restored after the loop, so the handler is in place
    // only while serving.
    struct sigaction term {};
    struct sigaction previous {};
    term.sa_handler = OnTerm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, &previous);
    // With 100 ms sleeps, a stop is noticed within about a tenth of a second.
    while (!TermRequested && !C.Service.StopFlag().Requested())
        QThread::msleep(100);
    sigaction(SIGTERM, &previous, nullptr);
    server.Stop();
    logLine(QStringLiteral("Веб-просмотр остановлен"));
    C.Notifier.ShowMessage(QStringLiteral("Веб-просмотр остановлен."));
    return ceOK;
}
