// The ARTICLES table to and from the program's own article files: semicolon-separated text in
// Windows-1251 and XML. With FilterDataBySerial they read and write the rows of the article
// register, and an imported file's articles become its articles, whatever serial number the
// file holds.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class TArticleListRows;
class TArticleRowStream;
class TSaveFile;
class TServiceContext;

class TArticleFiles {
public:
    explicit TArticleFiles(TServiceContext& Context) : C(Context) {}

    // ARTICLES to a CSV file: Windows-1251, CR LF, 13 fields separated by ";". An existing file
    // is replaced. TAppError when the file cannot be written.
    bool WriteArticlesToCSV(const QString& FileName);
    // Updates or adds the articles of a CSV file. A line that cannot be stored ends the import
    // with TAppError (or the database's EDatabaseError) naming the line; the lines before it stay
    // stored and nothing after it is. True when every line was stored.
    bool ReadArticlesFromCSV(const QString& FileName);
    // ARTICLES to an XML file: root "ARTICLES", one "Art" element per row, its columns as attributes.
    bool WriteArticlesToXML(const QString& FileName);
    // Updates or adds the articles of an XML file in one transaction: a file that cannot be read
    // or an element that cannot be stored raises an error and stores nothing.
    bool ReadArticlesFromXML(const QString& FileName);
    // The rows of the printed article list, in code order; none, with the reason shown, when the
    // table holds no article ("Нет данных для формирования отчета!"). Raises EDatabaseError.
    std::unique_ptr<TArticleListRows> ArticleList();

private:
    // The steps of an export: Begin sees the columns before the first row and the file being
    // written, Row each row, End the file before it takes its name.
    struct TArticleExport {
        std::function<void(const TArticleRowStream& Rows, TSaveFile& File)> Begin;
        std::function<void(const TArticleRowStream& Rows)> Row;
        std::function<void(TSaveFile& File)> End;
    };
    // The stored rows (with FilterDataBySerial, those of the article register) into FileName, with
    // the status "Выгрузка <name>" for each; the file takes the name only when complete.
    bool Export(const QString& FileName, const TArticleExport& Steps);

    TServiceContext& C;
};
