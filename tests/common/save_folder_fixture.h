#pragma once
// A folder to save files into, which every user may reach (0755), and a
// grid of one contract number to export into it.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "platform/grid_model.h"

namespace testsupport {

class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
        grid_.setCols(1);
        grid_.setRows(2);
        grid_.setTextMatrix(0, 0, QStringLiteral("合同编号"));
        grid_.setTextMatrix(1, 0, QStringLiteral("HT-001"));
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Exports the grid into `file` as the export window does; throws
    // xlsx::Error.
    void exportGrid(const QString& file) {
        gridexport::GridSheet layout{&grid_, {0}, QStringLiteral("合同信息"), QString(), QDate(2024, 1, 9)};
        gridexport::exportSheet(file, QStringLiteral("数据"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    }
    // The export's refusal, empty when it went through.
    QString exportRefusal(const QString& file) {
        try {
            exportGrid(file);
        } catch (const xlsx::Error& e) {
            return e.description();
        }
        return {};
    }

    QTemporaryDir dir_;
    platform::GridModel grid_;
};

}  // namespace testsupport
