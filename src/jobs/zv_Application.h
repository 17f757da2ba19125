#pragma once

#include <QString>

// The folders of the program's data. Paths only: nothing here creates a folder.
class zv_Application {
public:
    static QString getCompanyName();
    static QString getProductName();
    // The user's documents folder.
    static QString getPublicDocumentsPath();
    static QString getCompanyJobsPath();
    static QString getDataPath();
    static QString getTemplatesPath();
};
