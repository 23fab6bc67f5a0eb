// The web view's routes: the login (password form and one-time links), the pages and the JSON
// API. Every route reads; none changes the database, the settings or a register. Without a
// session, every route but the login answers 401.
#pragma once

#include "WebAccess.h"
#include "WebServer.h"

#include <QDate>
#include <QString>

// The days a page or an API call asks for: "date" (today when missing) to "to" (the same day when
// missing).
struct TWebRange {
    QDate First;
    QDate Last;
};
// The longest range asked for at once.
inline constexpr int MaxRangeDays = 366;

class TWebApp {
public:
    // DataDir: the folder of the password, the login links and the registers' poll states.
    TWebApp(QString DataDir, TWebSessions& Sessions, TWebRequestLog Log = {});

    TWebAnswer Handle(const TWebRequest& R);

private:
    TWebAnswer Login(const TWebRequest& R, const TWebTarget& T);
    TWebAnswer LoggedIn(const TWebRequest& R);
    TWebAnswer Route(const TWebTarget& T);
    QString SessionOf(const TWebRequest& R) const;

    QString FDataDir;
    TWebSessions& FSessions;
    TWebRequestLog FLog;
};

// The range of a request, or the reason it cannot be read (a day that does not exist, "to" before
// "date", too long a range).
std::optional<TWebRange> ReadWebRange(const TWebTarget& T, const QDate& Today, QString* Problem);
