#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class ISO12642_Scanner;

// Reads one ISO 12642 / CGATS text into its header keywords and its data table; values stay text.
// Used for one parse only. Nothing throws: parse returns 0 or -1 and every problem is appended,
// with a line feed, to errorText().
class ISO12642_Parser {
public:
    // Counts a file may claim; the text may come from a profile's embedded target, so a claim is
    // checked before it sizes anything.
    static constexpr int MaxFieldCount = 10000;
    static constexpr int MaxSetCount = 1000000;
    static constexpr qint64 MaxValueCount = 20000000;

    // The scanner is borrowed and must outlive the parse.
    explicit ISO12642_Parser(ISO12642_Scanner* scanner);
    virtual ~ISO12642_Parser();

    ISO12642_Parser(const ISO12642_Parser&) = delete;
    ISO12642_Parser& operator=(const ISO12642_Parser&) = delete;

    virtual bool addColumnName(const QString& name, bool definedByKeyword);
    // Every column name the parser accepts (standard, declared and met), not only those of the
    // data format; dataColumnNames gives those.
    virtual QStringList columnNames() const;
    virtual bool setColumnIndex(int index, const QString& name);
    // -1 when the name is not in the data format.
    virtual int columnIndex(const QString& name) const;
    // Grows the table to n rows of fieldCount() null cells; never shrinks, refuses n above
    // MaxSetCount.
    virtual void setRowCount(int n);
    // Grows the table to hold the row; false for a negative index, a row at or above MaxSetCount,
    // or a column beyond the row.
    virtual bool setColumnValue(int row, int col, const QString& value);
    virtual bool setValueByName(int row, const QString& name, const QString& value);
    // A null string when row or col lies outside the table.
    virtual QString value(int row, int col) const;
    virtual QString value(int row, const QString& name) const;
    virtual bool setFieldCount(int n);
    virtual bool setSetCount(int n);
    // Appends to an existing value without a separator.
    virtual bool setKeywordValue(const QString& name, const QString& value);
    virtual int parse();
    virtual void ParseError(const QString& message);
    // Hook for a header name that is not a registered keyword: 0 or more when the override
    // consumed it (leaving currentToken_ at the next unconsumed token), negative when not.
    virtual int handleKeyword(const QString& name);

    bool registerKeyword(const QString& name, int kind, bool standard);
    // An empty string when absent.
    QString keywordValue(const QString& name) const;
    QStringList dataColumnNames() const;
    int fieldCount() const { return fieldCount_; }
    int setCount() const { return setCount_; }
    // Rows stored; after a successful parse, the set count.
    int rowCount() const { return rows_.size(); }
    QString errorText() const { return errorText_; }

protected:
    int parseDataFormat();
    int parse_data();
    int readToken();
    QString currentText() const;

    enum KeywordKind { StringValued = 1, IntegerValued = 2 };

    ISO12642_Scanner* scanner_;
    int currentToken_ = 0;

private:
    int readCount(const char* keyword, int maximum, int& count);
    void diagnostic(const char* function, const QString& text) const;

    int fieldCount_ = -1;
    int setCount_ = -1;
    bool dataFormatRead_ = false;
    bool dataRead_ = false;
    QString errorText_;
    QMap<QString, int> keywordKinds_;
    QMap<QString, QString> keywordValues_;
    QStringList standardKeywords_;
    QStringList keywordColumns_;
    QStringList knownColumns_;
    QMap<QString, int> columnIndex_;
    QVector<QVector<QString>> rows_;
};
