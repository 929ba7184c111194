#pragma once

#include "storage/CampaignStore.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimeEdit;

// The campaign editor: its name, groups, limits, window, spacing, dates and time zone, with
// the plan it makes shown before it is saved. The rules are checked by the core
// (Rules::problem); this dialog only collects them.
class FormCampaignEdit final : public QDialog
{
    Q_OBJECT
public:
    // What the plan would be for these rules (the page asks the runner); shown under the fields.
    using Preview = std::function<QStringList(const QString &name, const CampaignStore::Rules &rules)>;

    // A new campaign: true with `name` and `rules` filled when the operator saves.
    static bool createCampaign(QWidget *parent, const Preview &preview, QString &name, CampaignStore::Rules &rules);
    // The rules of a stored one (its name stays).
    static bool editCampaign(QWidget *parent, const Preview &preview, const QString &name, CampaignStore::Rules &rules);

    FormCampaignEdit(QWidget *parent, const Preview &preview, bool isNew);
    void setValues(const QString &name, const CampaignStore::Rules &rules);
    CampaignStore::Rules rules() const;
    QString name() const;

    QLineEdit *textBox_Name = nullptr;
    QListWidget *listBox_UserGroups = nullptr;
    QComboBox *comboBox_ArticleGroup = nullptr;
    QSpinBox *spin_PerArticle = nullptr; // 0: every account
    QSpinBox *spin_PerAccountDay = nullptr;
    QSpinBox *spin_PerTypeDay = nullptr;
    QTimeEdit *time_WindowStart = nullptr;
    QTimeEdit *time_WindowEnd = nullptr;
    QSpinBox *spin_Spacing = nullptr; // minutes
    QSpinBox *spin_Spread = nullptr; // percent
    QDateEdit *date_Start = nullptr;
    QCheckBox *checkBox_End = nullptr;
    QDateEdit *date_End = nullptr;
    QComboBox *comboBox_TimeZone = nullptr;
    QCheckBox *checkBox_Unhealthy = nullptr;
    QLabel *label_Plan = nullptr;

private:
    void button_Preview_Click();
    void button_Save_Click();

    Preview m_preview;
};
