#include "BareUpsert.h"

#include "DatabaseFile.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <cstdlib>

QString FreshDatabaseFile(QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    CreateDatabaseFile(path);
    return path;
}

double BareUpsertSeconds(const QString& Path, const QString& Sql, int Rows, const std::function<QVariantList(int)>& Row,
                         qint64 CommitMs) {
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench_baseline"));
        db.setDatabaseName(Path);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        QElapsedTimer timer, open;
        timer.start();
        for (int i = 1; i <= Rows;) {
            db.transaction();
            open.start();
            {
                QSqlQuery q(db);
                q.prepare(Sql);
                for (; i <= Rows; ++i) {
                    const QVariantList values = Row(i);
                    for (int k = 0; k < values.size(); ++k)
                        q.bindValue(k, values[k]);
                    if (!q.exec()) {
                        std::fprintf(stderr, "baseline: %s\n", qPrintable(q.lastError().text()));
                        std::exit(1);
                    }
                    if (CommitMs > 0 && open.elapsed() >= CommitMs) {
                        ++i;
                        break;
                    }
                }
            }
            db.commit();
        }
        seconds = timer.nsecsElapsed() / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_baseline"));
    return seconds;
}

double BareSelectSeconds(const QString& Path, const QString& Sql) {
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench_select"));
        db.setDatabaseName(Path);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        QElapsedTimer timer;
        timer.start();
        db.transaction();
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(Sql)) {
                std::fprintf(stderr, "baseline: %s\n", qPrintable(q.lastError().text()));
                std::exit(1);
            }
            const int columns = q.record().count();
            while (q.next())
                for (int k = 0; k < columns; ++k)
                    q.value(k);
        }
        db.commit();
        seconds = timer.nsecsElapsed() / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_select"));
    return seconds;
}
