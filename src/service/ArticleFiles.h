// The ARTICLES table to and from the program's own article files: semicolon-separated text in
// Windows-1251 and XML. With FilterDataBySerial they read and write the rows of the article
// register, and an imported file's articles become its articles, whatever serial number the
// file holds.
#pragma once

#include <QString>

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

private:
    TServiceContext& C;
};
