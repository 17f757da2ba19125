#include "FuzzInput.h"
#include "PatchGrid.h"

#include <QSize>
#include <QString>

// A saved patch-grid file, loaded as the program loads it beside its photograph: once with the
// photograph's name and rotation to check, once with nothing to check. The grid then places its
// patches from the handles read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QString::fromStdString(FuzzInputFile::write(data, size, "grid.txt"));
    PatchGrid checked;
    checked.loadFromFile(path, QStringLiteral("chart.NEF"), 90, nullptr);
    PatchGrid grid;
    if (!grid.loadFromFile(path, QString(), -1, nullptr))
        return 0;
    grid.setImageSize(QSize(3000, 2000));
    grid.setGridSize(4, 6);
    for (int row = 0; row < grid.rows(); ++row)
        for (int column = 0; column < grid.columns(); ++column) {
            grid.gridNode(static_cast<unsigned>(column), static_cast<unsigned>(row));
            grid.computeSampleQuad(column, row, 0.6);
        }
    return 0;
}
