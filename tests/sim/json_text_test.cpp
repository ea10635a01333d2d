// The JSON writer against Qt's: the console's preview reads tando-sim's reports with Qt, and
// reports written before the writer was ours compare line by line with today's. Qt's own
// compact form is the oracle for every number and string.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tools/tando_sim/json_text.h"
#include "tools/tando_sim/report.h"

namespace {

std::string QtCompact(const QJsonArray& array) {
  QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
  return std::string(text.constData() + 1, static_cast<size_t>(text.size()) - 2);  // without [ ]
}

std::string OurNumber(double value) {
  std::string out;
  AppendJsonNumber(out, value);
  return out;
}

std::string OurString(const std::string& text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(JsonText, NumbersAsQtWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1e-4, 1.2e-4, 1e-5, -1e-5, 1.5e-5, 1e-7,
                                2.4945, -0.041, 28.983512, 123456789.5, 1e15, 1e16, 1e16 + 2,
                                9007199254740992.0, 18014398509481984.0, 58956770569689376.0,
                                -1.1671513804633136e20, 1e20, 1e21, 1.5e21, 1e300, 5e-324};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-2000, 2000), exponent(-30, 30);
  for (int i = 0; i < 20000; ++i) values.push_back(std::round(coordinate(random) * 1e5) / 1e5);
  for (int i = 0; i < 20000; ++i) values.push_back((i % 2 ? 1 : -1) * std::pow(10.0, exponent(random)));
  for (double v : values) EXPECT_EQ(OurNumber(v), QtCompact(QJsonArray{v})) << v;
  // JSON has no infinities or NaN.
  EXPECT_EQ(OurNumber(inf), "null");
  EXPECT_EQ(OurNumber(-inf), "null");
  EXPECT_EQ(OurNumber(std::nan("")), "null");
}

// Path coordinates go out rounded to 1e-5 through a short cut; the text must be the
// general conversion's.
TEST(JsonText, CoordinatesToHundredThousandthsAsTheGeneralConversion) {
  std::vector<double> units = {0, -0.0, 1, -1, 99, 100, -100, 101, 12345, 100000, -100000, 100001,
                               250000, 1234567, -999999, 1e14, -1e14 + 1, 1e15, 1e16, std::nan("")};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-3000, 3000), small(-0.01f, 0.01f);
  for (int i = 0; i < 50000; ++i) units.push_back(std::round(double{coordinate(random)} * 1e5));
  for (int i = 0; i < 5000; ++i) units.push_back(std::round(double{small(random)} * 1e5));
  for (double u : units) {
    std::string shortCut, general;
    AppendJsonHundredThousandths(shortCut, u);
    AppendJsonNumber(general, u / 1e5);
    EXPECT_EQ(shortCut, general) << u;
  }
}

TEST(JsonText, StringsAsQtWritesThem) {
  std::vector<std::string> texts = {
      "", "plain", "quote \" and backslash \\", "/ stays", "\b\f\n\r\t", std::string("\x01\x1f\x7f", 3),
      std::string("nul \0 inside", 12), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      // Not UTF-8: a lone continuation byte, a cut sequence, overlong forms, a surrogate, past U+10FFFF.
      "\x80", "a\xc3", "\xe2\x82", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff\xfe",
  };
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (unsigned k = 0, n = random() % 8; k < n; ++k) {
      const unsigned kind = random() % 4;
      text += static_cast<char>(kind == 0 ? 'a' : kind == 1 ? 0x80 + random() % 64 : kind == 2 ? 0xc0 + random() % 64 : random() % 256);
    }
    texts.push_back(text);
  }
  for (const std::string& t : texts) {
    const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    EXPECT_EQ(OurString(t), QtCompact(QJsonArray{q})) << t;
  }
}

// A whole report: Qt reads it and writes it back unchanged, keys in order included.
TEST(JsonText, AReportIsWhatQtWouldWrite) {
  RunReport r;
  r.result = RunResult::Error;
  r.line = 12;
  r.messages = {{1.25, 12, "Invalid arc data"}, {0, 3, "Turn on spindle"}};
  r.timeSeconds = 28.983512;
  r.blocks = 79443;
  r.paths = 3;
  r.segments = 7;
  r.rapids = 2;
  r.extentMin[2] = -0.041;
  r.extentMax[0] = 11.9;
  r.finalMachine[1] = 7.839;
  r.finalProgram[1] = -0.0;
  r.limitsOk = false;
  r.underruns = 4;
  r.warnings = {{5, true, "\"G28\": ignored"}, {9, false, "\"M2\": ends the program"}};
  r.hasPath = true;
  r.path.points = {0.5f, 0.5f, 0.1f, 0.5071f, 0.5f, -0.0123f};
  r.path.pieces = {{4, false, 0, 2}};
  for (bool withPath : {true, false}) {
    r.hasPath = withPath;
    for (bool limitsChecked : {true, false}) {
      r.limitsChecked = limitsChecked;
      const std::string ours = ReportToJson(r);
      ASSERT_FALSE(ours.empty());
      EXPECT_EQ(ours.back(), '\n');
      QJsonParseError error{};
      QJsonDocument read = QJsonDocument::fromJson(QByteArray::fromStdString(ours), &error);
      ASSERT_EQ(error.error, QJsonParseError::NoError) << ours;
      EXPECT_EQ(read.toJson(QJsonDocument::Compact).toStdString() + "\n", ours);
      EXPECT_EQ(read.object().contains("path"), withPath);
    }
  }
}

}  // namespace

namespace {

// A path of megabytes goes out in chunks as it is made: the same text as in one piece.
TEST(JsonText, AReportWrittenInChunksIsTheSameText) {
  RunReport r;
  r.hasPath = true;
  for (int k = 0; k < 30000; ++k) {
    r.path.pieces.push_back({k + 1, k % 3 == 0, 2 * k, 2});
    for (int i = 0; i < 6; ++i) r.path.points.push_back(static_cast<float>(k * 0.0173 - i * 1.25));
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteReportJson(r, file));
  std::rewind(file);
  std::string written;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) written.append(chunk, n);
  std::fclose(file);
  const std::string whole = ReportToJson(r);
  EXPECT_GT(whole.size(), size_t{1} << 20);
  EXPECT_TRUE(written == whole);
}

}  // namespace
