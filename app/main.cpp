#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>

#include "profiles/catalogue.h"

namespace {
// The folder of the running program, with a trailing '/'.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string dir = ProgramDir();
    CatalogueResult catalogue = LoadCatalogue(dir + "format.dat");
    if (!catalogue.ok) {
        QMessageBox::critical(nullptr, "Brenlowe", "Initialization failed, please reinstall! Code=003");
        return 1;
    }
    QWidget window;
    window.setWindowTitle("Brenlowe");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QString("Qovinta: %1 output profiles loaded.").arg(catalogue.formats.size())));
    window.resize(516, 400);
    window.show();
    return app.exec();
}
