// Renders the operator's guide from its HTML source into a PDF with Qt's own text layout,
// on the offscreen platform (no display needed).
//   make_guide <guide.html> <tando.pdf>
// The output is made reproducible (fixed creation date and hash order) and is written only when
// its content changed, so a rebuild leaves a committed copy untouched.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {

QByteArray RenderPdf(const QString& html) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&pdf);
    writer.setTitle("Tando operator's guide");
    writer.setCreator("Tando");
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));  // print() adds 2 cm
    QTextDocument document;
    document.setDefaultFont(QFont("DejaVu Sans", 10));
    document.setHtml(html);
    document.print(&writer);  // paginates and numbers the pages
  }
  return pdf.data();
}

// The date keeps its length, so the cross-reference offsets stay right.
QByteArray FixCreationDate(QByteArray pdf) {
  static const QByteArray key = "/CreationDate (D:";
  static const QByteArray fixed = "20000101000000";  // YYYYMMDDhhmmss
  const qsizetype at = pdf.indexOf(key);
  if (at >= 0 && at + key.size() + fixed.size() <= pdf.size()) {
    pdf.replace(at + key.size(), fixed.size(), fixed);
  }
  return pdf;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QHashSeed::setDeterministicGlobalSeed();  // fonts are written in hash order: keep it fixed
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_guide <guide.html> <out.pdf>\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_guide: cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray pdf = FixCreationDate(RenderPdf(QString::fromUtf8(source.readAll())));

  QFile out(QString::fromLocal8Bit(argv[2]));
  if (out.open(QIODevice::ReadOnly) && out.readAll() == pdf) return 0;
  out.close();
  if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) {
    std::fprintf(stderr, "make_guide: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
