#pragma once
// The voucher printer: a reimbursement form as an accounting voucher, shown
// in a preview and printed on the printer set up here.
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace payments {
class ImagePageDrawer;
}

class frm财务凭证打印 : public platform::Form {
public:
    frm财务凭证打印();
    ~frm财务凭证打印() override;

    // Builds the page state for the window's mode (its tag, "报销单") and
    // draws the preview; run when the window is shown.
    void activate() override;

    QLabel* Picture1 = nullptr;  // the preview surface, 191 × 118.8 mm
    // |< (2), < (0), > (1), >| (3).
    std::array<QPushButton*, 4> Command4{};
    // [0]: the current page; [1]: the form's 报销单ID, as the opener left it.
    std::array<QString, 4> Command4Tag;
    QLabel* Label1 = nullptr;  // "第 n 张 共 m 张"
    QString Label1Tag;         // the page count
    QPushButton* Command1 = nullptr;  // 打印
    QPushButton* Command2 = nullptr;  // 打印设置
    QPushButton* Command3 = nullptr;  // 取消
    QString Command1Tag;

    // The forms, one voucher each.
    std::vector<std::int32_t> CertificateIds;

    void PreviewCertificate();
    // Draws the voucher of form `page` (from 1) on the printer, each of its
    // sheets ended; the print action ends or drops the document.
    void PrintCertificate(int page);
    void PrintData(const QString& text, double top, double left, double width, bool rightAlign);
    void ShouData(const QString& text, double top, double left, double width, bool rightAlign);
    // The name look-up of the approvals line; a failure is shown and gives
    // an empty name.
    // Throws when the name cannot be read.
    QString LookupName(const QString& code, int mode, const QString& date);

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click(int index);

    // What the preview shows.
    const QImage& previewImage() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // A page of the preview: a sheet of one form (a form of more than seven
    // lines takes continuation sheets).
    struct Sheet {
        int form = 0;
        int sheet = 0;
    };
    std::vector<Sheet> Sheets;
    int currentPage() const;
    int pageCount() const;
    void showPageLabel();
    std::unique_ptr<payments::ImagePageDrawer> preview_;
};

namespace payments {
// Opens the voucher printer modally for one reimbursement form.
void openVoucherPrinter(long long formId);
}  // namespace payments
