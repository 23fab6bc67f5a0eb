// The register's article table and the local ARTICLES table: reading it all in, writing it all
// (or only the changes against the register's copy) back with a result for every refused
// article, and clearing either side.
#pragma once

#include "ArtResult.h"
#include "OperationResult.h"

#include <QString>
#include <cstdint>
#include <vector>

class TServiceConnection;
class TServiceContext;
struct TArticleChanges;
struct TArticleValues;

// What a read of the register's articles did. Ok: the register's table was read to its end;
// the summary: "Прочитано: N".
struct TArticleReadResult : TOperationResult {
    // Articles stored.
    int64_t Count = 0;
    // Not read: the read would have replaced changes not yet sent, and that was declined.
    bool Declined = false;
};

class TArticleSync {
public:
    TArticleSync(TServiceContext& Context, TServiceConnection& Link) : C(Context), FLink(Link) {}

    // Reads every article of the register into ARTICLES (update or insert by code, or by serial
    // and code with FilterDataBySerial). A register or link failure ends the reading with one
    // message that says how many articles were updated and that the rest of the table is as it was.
    TArticleReadResult ReadArticles();
    // Sends every row of ARTICLES to the register, each code once (the last row holding it; the
    // repeated codes are in the summary). The register's refusals are listed and the rest are
    // still sent; with BreakOnError the first refusal is shown and ends the loop. A link failure
    // (no answer, a lost connection, an answer that was none twice for one article) ends the write
    // at once with one message saying how far it got. Ok when the last article attempted was
    // accepted; not for an empty table. SoFar, when given, is kept up to date as the write goes,
    // so that what a stopped write did is known too; the result is also returned.
    TArticleWriteResult WriteArticles(bool BreakOnError, TArticleWriteResult* SoFar = nullptr);

    // The register the table is compared with: the connected one; else, when the articles are
    // kept per register or the register of the list is known, that register ('' while its serial
    // number is not known); else the one connected last, else the one whose copy was stored last
    // ('' when none is known).
    QString ComparedSerial();
    // Whose article table the operations work on, with the serial number it is compared with.
    QString ArticleTableTitle(const QString& Serial) const;
    // The table (with FilterDataBySerial, the rows of that register) against the copy of what
    // that register holds: new, changed and deleted articles. Database errors are raised.
    TArticleChanges ArticleChanges();
    // The changes after the local row Id alone changed, found from Changes (a result of
    // ArticleChanges) at the cost of that row; false when they are to be found as a whole again.
    bool ArticleChangesAfterEdit(TArticleChanges& Changes, int64_t Id);
    // How many articles a read from the connected register would overwrite or bring back.
    int64_t UnsentChangeCount();
    // Sends the new and changed articles of Approved and clears its deleted ones in the connected
    // register, one by one. The changes are found again first: when they are no longer what was
    // approved, nothing is sent (not Ok, said so). Refusals are listed as a full write's are; a
    // link failure ends the write with one message. Ok when every article was accepted.
    TArticleWriteResult WriteChangedArticles(const TArticleChanges& Approved, TArticleWriteResult* SoFar = nullptr);

    // Deletes every article in the register, waiting up to a minute for it.
    bool ClearArticles();
    // Deletes the rows of ARTICLES (with FilterDataBySerial, those of the article register only).
    // Clearing the table deletes nothing in the register: the deletions noted before are dropped.
    bool ClearArticlesTable();

private:
    // The write of WriteArticles into R: the table's rows, or the Given articles (each code once).
    void SendArticles(bool BreakOnError, const std::vector<TArticleValues>* Given, TArticleWriteResult& R);

    TServiceContext& C;
    TServiceConnection& FLink;
};
