/*
 * Times baseline SQL on a named Qt connection of its own. OnBareConnection opens the file, runs a
 * work function under a timer, then removes the connection. BareUpsertSeconds and
 * BareSelectSeconds supply that work. Any SQL failure prints the driver's error and ends the
 * process, so a figure is only returned for a complete run.
 */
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

namespace {

// Seconds Work takes on a plain Qt connection of its own to Path, opened before the clock starts.
// Exits when the file cannot be opened.
double OnBareConnection(const QString& Path, const std::function<void(QSqlDatabase&)>& Work) {
    const QString name = QStringLiteral("bench_baseline");
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(Path);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        QElapsedTimer timer;
        timer.start();
        Work(db);
        // Taken before close, so closing the connection is not counted.
        seconds = timer.nsecsElapsed() / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return seconds;
}

[[noreturn]] void Failed(const QSqlQuery& Q) {
    std::fprintf(stderr, "baseline: %s\n", qPrintable(Q.lastError().text()));
    std::exit(1);
}

} // namespace

double BareUpsertSeconds(const QString& Path, const QString& Sql, int Rows, const std::function<QVariantList(int)>& Row,
                         qint64 CommitMs) {
    return OnBareConnection(Path, [&](QSqlDatabase& db) {
        QElapsedTimer open;
        // i advances only in the inner loop, and the outer loop opens one transaction per batch.
        // For example, with Rows 10 and a break after row 4, the batch commits and the next one
        // starts at row 5.
        for (int i = 1; i <= Rows;) {
            db.transaction();
            open.start();
            {
                // The query lives only inside its transaction and is destroyed before the commit.
                // A new batch prepares the statement again.
                QSqlQuery q(db);
                q.prepare(Sql);
                for (; i <= Rows; ++i) {
                    const QVariantList values = Row(i);
                    for (int k = 0; k < values.size(); ++k)
                        q.bindValue(k, values[k]);
                    if (!q.exec())
                        Failed(q);
                    // With CommitMs 0, this never breaks, so all rows go into one transaction. The
                    // ++i is needed because break skips the loop's own increment; without it, the
                    // last row would run twice.
                    if (CommitMs > 0 && open.elapsed() >= CommitMs) {
                        ++i;
                        break;
                    }
                }
            }
            db.commit();
        }
    });
}

double BareSelectSeconds(const QString& Path, const QString& Sql) {
    return OnBareConnection(Path, [&](QSqlDatabase& db) {
        db.transaction();
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(Sql))
                Failed(q);
            // Every value is read so the timing includes fetching and converting each column, not
            // just stepping over rows.
            const int columns = q.record().count();
            while (q.next())
                for (int k = 0; k < columns; ++k)
                    q.value(k);
        }
        db.commit();
    });
}
