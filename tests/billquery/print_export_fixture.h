#pragma once
// The print-file export window's tests: a template workbook as the bill
// printing software's users keep it, an independent reading of the export
// workbook (minizip and a plain XML reader), and bill books.
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "../common/xlsx_fixture.h"
#include "billquery/frm打印文件导出.h"
#include "common/session.h"
#include "platform/settings.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/platform_fakes.h"

namespace printtest {

// A template: sheet "说明" first, then "GDDSFP" with its headings in row 1,
// three sample rows below them, a note in column N and a drop-down list
// (data validation) on column D. `withSheet` false leaves "GDDSFP" out;
// `withTable` puts an Excel table into "GDDSFP", right of column M.
inline void writeTemplate(const QString& path, bool withSheet = true, bool withTable = false) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* info = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(info, 0, 0, "本模板供票据打印软件导入", nullptr);
    if (withSheet) {
        lxw_worksheet* s = workbook_add_worksheet(wb, "GDDSFP");
        const char* heads[] = {"序号", "发票种类", "开票项目", "付款方类型", "手机", "付款方名称", "证件类型",
                               "证件号码", "合计金额", "附注", "项目说明", "金额", "备注"};
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        for (int c = 0; c < 13; ++c) worksheet_write_string(s, 0, lxw_col_t(c), heads[c], bold);
        for (int r = 1; r <= 3; ++r) {
            worksheet_write_number(s, lxw_row_t(r), 0, r, nullptr);
            for (int c = 1; c < 13; ++c) worksheet_write_string(s, lxw_row_t(r), lxw_col_t(c), "样例", nullptr);
        }
        worksheet_write_string(s, 1, 13, "保留", nullptr);
        worksheet_set_column(s, 5, 5, 30, nullptr);
        static char t0[] = "0 个人", t1[] = "1 单位";
        char* types[] = {t0, t1, nullptr};
        lxw_data_validation dv{};
        dv.validate = LXW_VALIDATION_TYPE_LIST;
        dv.value_list = types;
        worksheet_data_validation_range(s, 1, 3, 100, 3, &dv);
        if (withTable) worksheet_add_table(s, 0, 15, 3, 16, nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// The export's sheet "GDDSFP", read back independently.
struct ExportSheet {
    std::map<QString, QByteArray> parts;
    QByteArray xml;
    xlsxfixture::SheetCells cells;
    QStringList formats;  // number format of each cell format

    explicit ExportSheet(const QString& path) : parts(xlsxfixture::readZip(path)) {
        xml = parts[QStringLiteral("xl/worksheets/sheet2.xml")];
        cells = xlsxfixture::sheetCells(xml, xlsxfixture::sharedStrings(parts[QStringLiteral("xl/sharedStrings.xml")]));
        formats = xlsxfixture::xfNumberFormats(parts[QStringLiteral("xl/styles.xml")]);
    }
    QString at(const char* ref) const {
        auto it = cells.value.find(QString::fromLatin1(ref));
        return it == cells.value.end() ? QString() : it->second;
    }
    QString type(const char* ref) const {
        auto it = cells.type.find(QString::fromLatin1(ref));
        return it == cells.type.end() ? QString() : it->second;
    }
    QString format(const char* ref) const {
        auto it = cells.style.find(QString::fromLatin1(ref));
        return it == cells.style.end() ? QString() : formats.value(it->second);
    }
};

class PrintExport : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        session().clearUser();
        session().SessionUserCode = QStringLiteral("E1");
        session().SessionUserName = QStringLiteral("张三");
        session().SessionDeptCode = QStringLiteral("02");
        folder_ = QDir(platform::programFolder()).filePath(QStringLiteral("导出")) + u'/';
        template_ = QDir(platform::programFolder()).filePath(QStringLiteral("模板.xlsx"));
        printexport::batchPrintRecords().erase();
        // The program folder outlives a test: start without its files.
        QFile::remove(template_);
        QFile::remove(printexport::settingsPath());
        QDir(folder_).removeRecursively();
    }
    void TearDown() override {
        platform::unloadForm<frm打印文件导出>();
        printexport::batchPrintRecords().erase();
        SchemaDbTest::TearDown();
    }

    // The settings file naming the template and the export folder.
    void keepSettings(const QString& item = QStringLiteral("0706 租赁业"),
                      const QString& kind = QStringLiteral("10000004 广东省地方税收通用发票（电子-单联平推式）")) {
        printexport::writeSettings(printexport::settingsPath(),
                                   {template_, folder_, item, kind, QString(), QString(), QString(), QStringLiteral("6 身份证")});
    }

    QString folder_, template_;
};

}  // namespace printtest
