#pragma once

#include "settings/configParam.h"
#include "state/SiteTypeTable.h"
#include "storage/GroupKind.h"

#include <QMap>
#include <QString>

#include <memory>

// The state every window and the send job share for the life of the process.
// Static members only; set up on first use. A send job's thread is not among them: each job
// belongs to the SendJobController its owner holds.
class GlobalConfig final
{
public:
    GlobalConfig() = delete;

    // Group kinds, stored as integers in groups.gtype.
    using gtype = GroupKind;

    // The one send-settings record; never replaced, only its fields change.
    static configParam config;
    // The database connection text: prefix, data folder, file-name suffix. The same text as
    // Database::current().connection(), which storage runs on; both change in setDataFolder.
    static QString dbConn;
    // The site-type table, filled by LoadRun.
    static SiteTypeTable WebTypes;
    // Account groups: group id text -> id label.
    static QMap<QString, QString> Group_Users;

    // Fills the site-type table (15 entries, fixed order), then reads the settings file.
    static void LoadRun();
    // The identifier inside an id label; empty text when the text carries none.
    static QString GetID(const QString &str);
    // Builds the id label of a name and an identifier.
    static QString MakeLabel(const QString &name, const QString &id);
    // Reads the settings file into `config`. A file that cannot be read or unscrambled
    // leaves `config` as it was and logs one warning line.
    static void getConfig();
    // Writes `config` to the settings file (temporary file, then renamed over the old one);
    // false with `error` set when it cannot be written.
    static bool saveConfig(QString *error = nullptr);

    static const QString &LabelOpen();
    static const QString &LabelClose();

    // The data folder: the executable's folder when it is writable, else the per-user data
    // folder. Tests set their own through setDataFolder, which also hands storage the database
    // of that folder (Database::setCurrent, dbConn) and points the SDK's files there.
    static QString dataFolder();
    static void setDataFolder(const QString &folder);
    static QString settingsFilePath();
    static QString databaseFilePath();

    // Picks the data folder by the rule above; empty text when none can be written.
    static QString chooseDataFolder();
    // True for the folder the program is installed to (and the system's program folders).
    static bool isInstalledLocation(const QString &folder);
};
