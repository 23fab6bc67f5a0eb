// The pages and the JSON API of the web view: what each route accepts and how it answers from
// the service's results. Pages are laid out for a phone first and use nothing from outside.
#pragma once

#include "WebApp.h"

#include <QString>
#include <QStringList>
#include <functional>

class TTvRROInit;

namespace webpages {

struct TPageQuery {
    TWebRange Range;
    TWebTarget Target;
    QString DataDir;
};

struct TRoute {
    QString Path;
    QStringList Parameters; // every parameter it accepts
    // Why the parameters cannot be answered (checked before any work); empty when they can.
    std::function<QString(const TPageQuery&)> Check;
    std::function<TWebResponse(TTvRROInit&, const TPageQuery&)> Run;
};

// The route of a path; null for none.
const TRoute* FindRoute(const QString& Path);

QString LoginPage(bool PasswordSet, const QString& Problem);
QString MessagePage(const QString& Text);

} // namespace webpages
