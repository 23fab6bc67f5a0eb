// The statement that stores one article, updating the row of its code (or of its register's serial
// and code) or adding one; the reading from the register and the CSV import both store with it.
// Values in order: [SERIAL,] CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE to BARCODE4.
#pragma once

#include <QString>

inline const QString& ArticleUpsertStatement(bool BySerial) {
    static const QString byCode = QStringLiteral(
        "UPDATE OR INSERT INTO Articles (CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2,"
        "BARCODE3,BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (CODE)");
    static const QString bySerialAndCode = QStringLiteral(
        "UPDATE OR INSERT INTO Articles (SERIAL, CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, "
        "BARCODE2,BARCODE3,BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (SERIAL, CODE)");
    return BySerial ? bySerialAndCode : byCode;
}
