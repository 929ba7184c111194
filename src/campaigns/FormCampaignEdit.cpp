#include "campaigns/FormCampaignEdit.h"

#include "sdk/ConfigFrm/Dialogs.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

using Harbek::ConfigFrm::Dialogs;

namespace {

QSpinBox *spin(int max, const QString &special = QString(), const QString &suffix = QString())
{
    auto *box = new QSpinBox;
    box->setRange(0, max);
    if (!special.isEmpty())
        box->setSpecialValueText(special);
    box->setSuffix(suffix);
    return box;
}

QTime timeOf(int minutes)
{
    return minutes >= 24 * 60 ? QTime(23, 59) : QTime(minutes / 60, minutes % 60);
}

} // namespace

FormCampaignEdit::FormCampaignEdit(QWidget *parent, const Preview &preview, bool isNew)
    : QDialog(parent)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("FormCampaignEdit"));
    setWindowTitle(isNew ? QStringLiteral("新建计划任务") : QStringLiteral("编辑计划任务"));
    textBox_Name = new QLineEdit;
    textBox_Name->setObjectName(QStringLiteral("textBox_Name"));
    textBox_Name->setEnabled(isNew);
    listBox_UserGroups = new QListWidget;
    listBox_UserGroups->setObjectName(QStringLiteral("listBox_UserGroups"));
    comboBox_ArticleGroup = new QComboBox;
    comboBox_ArticleGroup->setObjectName(QStringLiteral("comboBox_ArticleGroup"));
    try {
        for (const auto &row : SqlHelper::getGroups(GlobalConfig::gtype::Users).Rows) {
            auto *item = new QListWidgetItem(row.value(QStringLiteral("gname")), listBox_UserGroups);
            item->setData(Qt::UserRole, row.value(QStringLiteral("groupid")).toLongLong());
            item->setCheckState(Qt::Unchecked);
        }
        for (const auto &row : SqlHelper::getGroups(GlobalConfig::gtype::Articles).Rows)
            comboBox_ArticleGroup->addItem(
                row.value(QStringLiteral("gname")), row.value(QStringLiteral("groupid")).toLongLong());
    } catch (const std::exception &) {
        // An unreadable database shows empty lists; saving then says what is missing.
    }
    // Up to five groups in view, each row whole (a row holds its check box too); more scroll.
    listBox_UserGroups->setFixedHeight(
        std::clamp(int(listBox_UserGroups->count()), 2, 5) * (fontMetrics().height() + 12)
        + 2 * listBox_UserGroups->frameWidth() + 4);
    spin_PerArticle = spin(100000, QStringLiteral("全部账号"), QStringLiteral(" 个账号"));
    spin_PerArticle->setObjectName(QStringLiteral("spin_PerArticle"));
    spin_PerAccountDay = spin(1000, QStringLiteral("不限"), QStringLiteral(" 篇"));
    spin_PerAccountDay->setObjectName(QStringLiteral("spin_PerAccountDay"));
    spin_PerTypeDay = spin(100000, QStringLiteral("不限"), QStringLiteral(" 篇"));
    spin_PerTypeDay->setObjectName(QStringLiteral("spin_PerTypeDay"));
    time_WindowStart = new QTimeEdit;
    time_WindowStart->setObjectName(QStringLiteral("time_WindowStart"));
    time_WindowStart->setDisplayFormat(QStringLiteral("HH:mm"));
    time_WindowEnd = new QTimeEdit;
    time_WindowEnd->setObjectName(QStringLiteral("time_WindowEnd"));
    time_WindowEnd->setDisplayFormat(QStringLiteral("HH:mm"));
    spin_Spacing = spin(7 * 24 * 60, QString(), QStringLiteral(" 分钟"));
    spin_Spacing->setObjectName(QStringLiteral("spin_Spacing"));
    spin_Spread = spin(100, QString(), QStringLiteral(" %"));
    spin_Spread->setObjectName(QStringLiteral("spin_Spread"));
    date_Start = new QDateEdit;
    date_Start->setObjectName(QStringLiteral("date_Start"));
    date_Start->setCalendarPopup(true);
    date_Start->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    checkBox_End = new QCheckBox(QStringLiteral("结束于"));
    checkBox_End->setObjectName(QStringLiteral("checkBox_End"));
    date_End = new QDateEdit;
    date_End->setObjectName(QStringLiteral("date_End"));
    date_End->setCalendarPopup(true);
    date_End->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(checkBox_End, &QCheckBox::toggled, date_End, &QWidget::setEnabled);
    comboBox_TimeZone = new QComboBox;
    comboBox_TimeZone->setObjectName(QStringLiteral("comboBox_TimeZone"));
    comboBox_TimeZone->addItem(QStringLiteral("本机时区"), QString());
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
        comboBox_TimeZone->addItem(QString::fromUtf8(id), QString::fromUtf8(id));
    checkBox_Unhealthy = new QCheckBox(QStringLiteral("包括异常账号"));
    checkBox_Unhealthy->setObjectName(QStringLiteral("checkBox_Unhealthy"));
    label_Plan = new QLabel;
    label_Plan->setObjectName(QStringLiteral("label_Plan"));
    label_Plan->setWordWrap(true);
    // Room for the plan's lines from the start, so showing them does not squeeze the fields.
    label_Plan->setMinimumHeight(fontMetrics().lineSpacing() * 5);
    label_Plan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_Plan->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *window = new QHBoxLayout;
    window->addWidget(time_WindowStart);
    window->addWidget(new QLabel(QStringLiteral("至")));
    window->addWidget(time_WindowEnd);
    window->addStretch();
    auto *spacing = new QHBoxLayout;
    spacing->addWidget(spin_Spacing);
    spacing->addWidget(new QLabel(QStringLiteral("浮动 ±")));
    spacing->addWidget(spin_Spread);
    spacing->addStretch();
    auto *dates = new QHBoxLayout;
    dates->addWidget(date_Start);
    dates->addWidget(checkBox_End);
    dates->addWidget(date_End);
    dates->addStretch();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("名称："), textBox_Name);
    form->addRow(QStringLiteral("账号分组："), listBox_UserGroups);
    form->addRow(QStringLiteral("文章分组："), comboBox_ArticleGroup);
    form->addRow(QStringLiteral("每篇文章发给："), spin_PerArticle);
    form->addRow(QStringLiteral("每个账号每天最多："), spin_PerAccountDay);
    form->addRow(QStringLiteral("每个网站每天最多："), spin_PerTypeDay);
    form->addRow(QStringLiteral("每天发送时段："), window);
    form->addRow(QStringLiteral("同一账号间隔："), spacing);
    form->addRow(QStringLiteral("开始日期："), dates);
    form->addRow(QStringLiteral("时区："), comboBox_TimeZone);
    form->addRow(QString(), checkBox_Unhealthy);

    auto *buttons = new QDialogButtonBox;
    QPushButton *previewButton = buttons->addButton(QStringLiteral("预览计划"), QDialogButtonBox::ActionRole);
    previewButton->setObjectName(QStringLiteral("button_Preview"));
    QPushButton *save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("button_Save"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button_Cancel"));
    connect(previewButton, &QPushButton::clicked, this, &FormCampaignEdit::button_Preview_Click);
    connect(save, &QPushButton::clicked, this, &FormCampaignEdit::button_Save_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize); // never smaller than its fields
    layout->addLayout(form);
    layout->addWidget(label_Plan);
    layout->addWidget(buttons);
    setValues(QString(), CampaignStore::Rules {});
    date_Start->setDate(QDate::currentDate());
}

void FormCampaignEdit::setValues(const QString &name, const CampaignStore::Rules &r)
{
    textBox_Name->setText(name);
    for (int i = 0; i < listBox_UserGroups->count(); ++i) {
        QListWidgetItem *item = listBox_UserGroups->item(i);
        item->setCheckState(r.userGroups.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
    }
    if (const int at = comboBox_ArticleGroup->findData(r.articleGroup); at >= 0)
        comboBox_ArticleGroup->setCurrentIndex(at);
    spin_PerArticle->setValue(r.perArticle);
    spin_PerAccountDay->setValue(r.perAccountDay);
    spin_PerTypeDay->setValue(r.perTypeDay);
    time_WindowStart->setTime(timeOf(r.windowStart));
    time_WindowEnd->setTime(timeOf(r.windowEnd));
    spin_Spacing->setValue(r.spacingMinutes);
    spin_Spread->setValue(r.spreadPercent);
    if (r.start.isValid())
        date_Start->setDate(r.start);
    checkBox_End->setChecked(r.end.isValid());
    date_End->setEnabled(r.end.isValid());
    date_End->setDate(r.end.isValid() ? r.end : date_Start->date().addDays(30));
    const int zone = comboBox_TimeZone->findData(r.timeZone);
    comboBox_TimeZone->setCurrentIndex(zone >= 0 ? zone : 0);
    checkBox_Unhealthy->setChecked(r.includeUnhealthy);
}

CampaignStore::Rules FormCampaignEdit::rules() const
{
    CampaignStore::Rules r;
    r.userGroups.clear();
    for (int i = 0; i < listBox_UserGroups->count(); ++i) {
        const QListWidgetItem *item = listBox_UserGroups->item(i);
        if (item->checkState() == Qt::Checked)
            r.userGroups.append(item->data(Qt::UserRole).toLongLong());
    }
    r.articleGroup = comboBox_ArticleGroup->currentData().toLongLong();
    r.perArticle = spin_PerArticle->value();
    r.perAccountDay = spin_PerAccountDay->value();
    r.perTypeDay = spin_PerTypeDay->value();
    const QTime start = time_WindowStart->time();
    const QTime end = time_WindowEnd->time();
    r.windowStart = start.hour() * 60 + start.minute();
    // 23:59 is the end of the day.
    r.windowEnd = end == QTime(23, 59) ? 24 * 60 : end.hour() * 60 + end.minute();
    r.spacingMinutes = spin_Spacing->value();
    r.spreadPercent = spin_Spread->value();
    r.start = date_Start->date();
    r.end = checkBox_End->isChecked() ? date_End->date() : QDate();
    r.timeZone = comboBox_TimeZone->currentData().toString();
    r.includeUnhealthy = checkBox_Unhealthy->isChecked();
    return r;
}

QString FormCampaignEdit::name() const
{
    return textBox_Name->text().trimmed();
}

void FormCampaignEdit::button_Preview_Click()
{
    const CampaignStore::Rules r = rules();
    if (const QString problem = r.problem(); !problem.isEmpty()) {
        label_Plan->setText(problem);
        return;
    }
    label_Plan->setText(m_preview ? m_preview(name(), r).join(QLatin1Char('\n')) : QString());
}

void FormCampaignEdit::button_Save_Click()
{
    if (name().isEmpty()) {
        Dialogs::warning(this, QStringLiteral("请填写计划任务的名称"));
        return;
    }
    if (const QString problem = rules().problem(); !problem.isEmpty()) {
        Dialogs::warning(this, problem);
        return;
    }
    accept();
}

bool FormCampaignEdit::createCampaign(
    QWidget *parent, const Preview &preview, QString &name, CampaignStore::Rules &rules)
{
    FormCampaignEdit dialog(parent, preview, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.name();
    rules = dialog.rules();
    return true;
}

bool FormCampaignEdit::editCampaign(
    QWidget *parent, const Preview &preview, const QString &name, CampaignStore::Rules &rules)
{
    FormCampaignEdit dialog(parent, preview, false);
    dialog.setValues(name, rules);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    rules = dialog.rules();
    return true;
}
