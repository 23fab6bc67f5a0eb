-- The local database of Talvora Zevo: the article table, the register's electronic journal
-- and the printed text of its documents. Text is stored as UTF-8; statements end with ";"
-- except inside the SET TERM blocks of the triggers, so isql runs this file as it stands.

CREATE TABLE ARTICLES (
    ID        INTEGER NOT NULL,
    SERIAL    VARCHAR(10),
    CODE      BIGINT,
    NAME      VARCHAR(30),
    PRICE     DOUBLE PRECISION,
    AMOUNT    DOUBLE PRECISION,
    NUMDEP    SMALLINT,
    AGROUP    SMALLINT,
    TAX       SMALLINT,
    FLAG      SMALLINT,
    AC0       SMALLINT,
    OPERATION SMALLINT,
    RESULT    INTEGER,
    LCODE     INTEGER,
    LAMOUNT   DOUBLE PRECISION,
    BARCODE   VARCHAR(13),
    BARCODE2  VARCHAR(13),
    BARCODE3  VARCHAR(13),
    BARCODE4  VARCHAR(13),
    CONSTRAINT PK_ARTICLES PRIMARY KEY (ID)
);

CREATE TABLE JOURNAL (
    ID          INTEGER NOT NULL,
    SERIAL      VARCHAR(10),
    SDATE       DATE,
    RECNUM      INTEGER,
    TRANSSTRING VARCHAR(255),
    TRANSSQ     INTEGER,
    DOCNUM      INTEGER,
    CONSTRAINT PK_JOURNAL PRIMARY KEY (ID)
);

CREATE TABLE JOURNALTEXT (
    SERIAL      VARCHAR(10),
    SDATE       DATE,
    STRNUM      INTEGER,
    TRANSSTRING VARCHAR(255),
    DOCNUM      INTEGER,
    CHECKTYPE   INTEGER
);

-- What each register holds, as far as this program knows: the articles it last read from the
-- register or the register accepted, by the register's serial number ('' when none was known).
-- The local articles are compared with it to find what is new, changed or deleted since.
CREATE TABLE ARTICLES_REGISTER (
    SERIAL    VARCHAR(10) NOT NULL,
    CODE      BIGINT NOT NULL,
    NAME      VARCHAR(30),
    PRICE     DOUBLE PRECISION,
    AMOUNT    DOUBLE PRECISION,
    NUMDEP    SMALLINT,
    AGROUP    SMALLINT,
    TAX       SMALLINT,
    FLAG      SMALLINT,
    BARCODE   VARCHAR(13),
    BARCODE2  VARCHAR(13),
    BARCODE3  VARCHAR(13),
    BARCODE4  VARCHAR(13),
    STORED    TIMESTAMP,
    CONSTRAINT PK_ARTICLES_REGISTER PRIMARY KEY (SERIAL, CODE)
);

-- The articles the owner deleted from the table (in the grid, or by a command that deletes
-- articles), by the register's serial number of the row ('' for a row kept without one): a write
-- of the changes deletes these in the register, and no other. A register's copy without a local
-- row for any other reason (a table never read for it, rows of another register) is no deletion.
CREATE TABLE ARTICLES_DELETED (
    SERIAL    VARCHAR(10) NOT NULL,
    CODE      BIGINT NOT NULL,
    DELETED   TIMESTAMP,
    CONSTRAINT PK_ARTICLES_DELETED PRIMARY KEY (SERIAL, CODE)
);

-- What is known of each register's article table, by serial number: since when its whole table
-- is known (read to its end, found empty, or cleared; a copy that holds an article is known too),
-- and when the rows kept without a serial number were last read from it or written to it (those
-- rows are the rows of the register that did so last). SERIAL '*' notes that the rows without a
-- serial number are the first register's of the list.
CREATE TABLE ARTICLES_REGISTER_STATE (
    SERIAL    VARCHAR(10) NOT NULL,
    KNOWN     TIMESTAMP,
    UNKEYED   TIMESTAMP,
    CONSTRAINT PK_ARTICLES_REGISTER_STATE PRIMARY KEY (SERIAL)
);

-- What the downloads left of each day of a register's journal: TEXTS 0 for the records (JOURNAL),
-- 1 for the printed lines (JOURNALTEXT); COMPLETE 1 when the download read the day to its end;
-- LASTDOC the last document it stored of the day; BROKENDOC a document left out because its
-- reading broke off; CHECKED 1 when every stored document of the day was checked against its own
-- total, those that disagree being kept in JOURNAL_MISMATCHES.
CREATE TABLE JOURNAL_DAYS (
    SERIAL    VARCHAR(10) NOT NULL,
    SDATE     DATE NOT NULL,
    TEXTS     SMALLINT NOT NULL,
    COMPLETE  SMALLINT NOT NULL,
    LASTDOC   INTEGER,
    BROKENDOC INTEGER,
    CHECKED   SMALLINT NOT NULL,
    STORED    TIMESTAMP,
    CONSTRAINT PK_JOURNAL_DAYS PRIMARY KEY (SERIAL, SDATE, TEXTS)
);

-- The receipts of the checked days whose rebuilt total (REBUILT) disagrees with the one the
-- register recorded (RECORDED), both in ten-thousandths.
CREATE TABLE JOURNAL_MISMATCHES (
    SERIAL    VARCHAR(10) NOT NULL,
    SDATE     DATE NOT NULL,
    DOCNUM    INTEGER NOT NULL,
    REBUILT   BIGINT NOT NULL,
    RECORDED  BIGINT NOT NULL,
    CONSTRAINT PK_JOURNAL_MISMATCHES PRIMARY KEY (SERIAL, SDATE, DOCNUM)
);

-- An article is found by its code alone or, for a shop with several registers, by the register's
-- serial number and its code; the code-only form cannot be unique when two registers share codes.
CREATE UNIQUE INDEX UQ_ARTICLES_SERIAL_CODE ON ARTICLES (SERIAL, CODE);
CREATE INDEX IX_ARTICLES_CODE ON ARTICLES (CODE);
CREATE UNIQUE INDEX UQ_JOURNAL_ROW ON JOURNAL (SERIAL, SDATE, RECNUM, DOCNUM);
-- The "Журнал" table's last rows are read by its key from the end, without sorting the table.
CREATE DESCENDING INDEX IX_JOURNAL_ID_DESC ON JOURNAL (ID);
CREATE UNIQUE INDEX UQ_JOURNALTEXT_ROW ON JOURNALTEXT (SERIAL, SDATE, STRNUM, DOCNUM);
-- The receipts page reads the printed lines a screen at a time in these two orders.
CREATE INDEX IX_JOURNALTEXT_ORDER ON JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM);
CREATE INDEX IX_JOURNALTEXT_DATE ON JOURNALTEXT (SDATE, SERIAL, DOCNUM, STRNUM);
-- A receipt looked for by its number is found at once, before its text is searched.
CREATE INDEX IX_JOURNALTEXT_DOCNUM ON JOURNALTEXT (DOCNUM, STRNUM);
-- The headers of a register's documents (row 0 of each), read by the journal's audit without
-- the rows of their records or lines.
CREATE INDEX IX_JOURNAL_HEAD ON JOURNAL (SERIAL, RECNUM, SDATE);
CREATE INDEX IX_JOURNALTEXT_HEAD ON JOURNALTEXT (SERIAL, STRNUM, SDATE);

CREATE SEQUENCE GEN_ARTICLES_ID;
CREATE SEQUENCE GEN_JOURNAL_ID;

SET TERM ^ ;

CREATE TRIGGER ARTICLES_BI FOR ARTICLES ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID IS NULL) THEN
        NEW.ID = NEXT VALUE FOR GEN_ARTICLES_ID;
END^

-- A row deleted, or given another code, is the owner's deletion of its article, except while the
-- whole table is cleared (the clearing transaction says so): clearing the table deletes nothing in
-- a register.
CREATE TRIGGER ARTICLES_AUD FOR ARTICLES ACTIVE AFTER UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (OLD.CODE IS NOT NULL AND (UPDATING AND OLD.CODE IS DISTINCT FROM NEW.CODE OR
        DELETING AND RDB$GET_CONTEXT('USER_TRANSACTION', 'TZ_CLEARING_ARTICLES') IS NULL)) THEN
        UPDATE OR INSERT INTO ARTICLES_DELETED (SERIAL, CODE, DELETED)
            VALUES (COALESCE(TRIM(OLD.SERIAL), ''), OLD.CODE, CURRENT_TIMESTAMP) MATCHING (SERIAL, CODE);
END^

CREATE TRIGGER JOURNAL_BI FOR JOURNAL ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID IS NULL) THEN
        NEW.ID = NEXT VALUE FOR GEN_JOURNAL_ID;
END^

SET TERM ; ^
