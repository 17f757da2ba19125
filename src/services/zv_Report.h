#pragma once

#include "zv_ReportStatistics.h"

#include <QMap>
#include <QObject>
#include <QString>

class QWebView;

// The one-page PDF quality report of a measured chart: an HTML page filled from a fixed
// template whose symbols ("$" and a name) take the statistics' values, rendered by an off-screen
// web view and printed to A4. Built, given the statistics, asked for one PDF, destroyed; the
// labels and the date of the heading are those of the language and default locale at
// construction. Runs on the GUI thread of a QApplication. Nothing throws.
class zv_Report : public QObject {
    Q_OBJECT
public:
    // Wall times of the three steps of the last writePdf that got that far, in milliseconds.
    struct Timings {
        double buildMs = 0.0;
        double loadMs = 0.0;
        double printMs = 0.0;
    };

    // Empty statistics; the labels translated now.
    zv_Report();
    ~zv_Report() override;

    // Replaces the statistics by a copy of `statistics`.
    void setStatistics(const zv_ReportStatistics& statistics);

    // Prints the report to `pdfPath`. True only when the complete PDF is there; on false a
    // diagnostic says why and a file already at `pdfPath` is untouched. The page is loaded from
    // a private file in the temporary folder, removed again; the PDF is printed beside its
    // destination and renamed onto it when complete. While the page loads (at most 30 s) other
    // GUI events are handled.
    bool writePdf(const QString& pdfPath);
    const Timings& lastTimings() const { return timings_; }

    // The whole HTML page for the present statistics.
    QString buildPage() const;

    // The value of one symbol (the name without "$") for the 1-based row number of a patch row,
    // or row 0 and a null patch outside the patch rows; texts HTML-escaped, numbers in the C
    // locale. Empty for an unknown name.
    QString lookupSymbol(const QString& symbol, int row, const zv_ReportPatch* patch) const;
    // `text` with each "$name" replaced by lookupSymbol(name, row, patch). A "$" not followed by
    // a name stays; the character ending a name is copied without being read as a "$".
    QString expandTemplate(const QString& text, int row, const zv_ReportPatch* patch) const;

private:
    // True when `symbol` names a figure of a statistics group, which goes to `value`.
    bool groupSymbol(const QString& symbol, QString* value) const;
    // True when `symbol` names an exposure value; `value` gets it for every shot.
    bool exposureSymbol(const QString& symbol, QString* value) const;
    QString patchSymbol(const QString& symbol, const zv_ReportPatch& patch) const;
    // Writes the page to a private temporary file and loads it into `view`.
    bool loadPage(QWebView& view, const QString& page);
    // Prints `view` beside `pdfPath` and renames the finished PDF onto it.
    bool printPage(QWebView& view, const QString& pdfPath);

    QMap<QString, QString> labels_;
    zv_ReportStatistics statistics_;
    Timings timings_;
};
