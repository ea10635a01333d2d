// The "tando.ini" and "tando.tll" readers on small fixture files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "tests/config/message_log.h"

namespace {

namespace fs = std::filesystem;

// Checks the two configuration readers by writing small files and comparing the result code, the
// filled fields and the texts reported. The fixture gives each test its own folder, named by
// process id and test name, and removes it afterwards. ReadIni and ReadTll write a text there and
// pass its path to the reader, which fills config_ or tools_. These last for the whole test, so a
// test that reads several files resets them between reads. Most texts start from AllKeys, changed
// by Without and turned into a file by Join.
class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tando_config_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a reader opens it. Binary mode keeps CR LF and zero bytes exactly as the test
    // gives them, and a second Write to the same name replaces the first file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Called without a problem string, so the reader's complaints go to the message log. The path is
  // a temporary that lives until the call has returned.
  int ReadIni(const std::string& content) { return ReadMachineConfig(config_, Write("tando.ini", content).c_str()); }
  int ReadTll(const std::string& content) { return ReadToolLengths(tools_, Write("tando.tll", content).c_str()); }

  fs::path dir_;
  MessageLog log_;
  MachineConfig config_{};
  ToolLengthTable tools_{};
};

// All 58 keys, each with a value that shows up distinctly in its field.
struct KeyValue {
  std::string key, value;
};
// A complete file: without additions it reads with result 0, and taking out one key makes it fail.
// The optional "units:" is left out on purpose. Some small values occur under several keys (xaxis
// and zmaxvel are both 1), so telling all fields apart is left to EveryKeyLandsInItsOwnField.
std::vector<KeyValue> AllKeys() {
  return {{"xaxis:", "1"},      {"yaxis:", "2"},     {"zaxis:", "3"},     {"bufsize:", "30"},
          {"pfreq:", "60"},     {"xscale:", "2000"}, {"yscale:", "-1500.5"}, {"zscale:", "4e3"},
          {"xaccel:", "10"},    {"yaccel:", "11"},   {"zaccel:", "12"},   {"xmaxvel:", "2"},
          {"ymaxvel:", "2.5"},  {"zmaxvel:", "1"},   {"xmin:", "-0.5"},   {"ymin:", "-0.25"},
          {"zmin:", "-4"},      {"xmax:", "12"},     {"ymax:", "9"},      {"zmax:", "0.5"},
          {"xkp:", "100"},      {"xkd:", "1000"},    {"xki:", "1"},       {"xil:", "2"},
          {"xol:", "255"},      {"xcl:", "3"},       {"xel:", "4000"},    {"xsr:", "1"},
          {"xdc:", "4"},        {"xpadv:", "5"},     {"xpoff:", "6"},     {"ykp:", "101"},
          {"ykd:", "1001"},     {"yki:", "7"},       {"yil:", "8"},       {"yol:", "254"},
          {"ycl:", "9"},        {"yel:", "4001"},    {"ysr:", "2"},       {"ydc:", "10"},
          {"ypadv:", "11"},     {"ypoff:", "12"},    {"zkp:", "102"},     {"zkd:", "1002"},
          {"zki:", "13"},       {"zil:", "14"},      {"zol:", "253"},     {"zcl:", "15"},
          {"zel:", "4002"},     {"zsr:", "3"},       {"zdc:", "16"},      {"zpadv:", "17"},
          {"zpoff:", "18"},     {"maxang:", "3.5"},  {"comport:", "SIM"}, {"xiotype:", "24"},
          {"yiotype:", "25"},   {"ziotype:", "26"}};
}

// The separator follows the last pair too, so a test can append a further key directly to the
// result.
std::string Join(const std::vector<KeyValue>& keys, const std::string& between = "\n") {
  std::string text;
  for (const KeyValue& kv : keys) text += kv.key + " " + kv.value + between;
  return text;
}

// Works on its own copy, so the caller's list stays complete and calls can be nested to drop
// several keys. A key that is not in the list changes nothing.
std::vector<KeyValue> Without(std::vector<KeyValue> keys, const std::string& key) {
  std::erase_if(keys, [&](const KeyValue& kv) { return kv.key == key; });
  return keys;
}

TEST_F(ConfigFiles, AllKeysInAnyOrderAndLayoutFillEveryField) {
  std::vector<KeyValue> keys = AllKeys();
  std::vector<KeyValue> reversed(keys.rbegin(), keys.rend());
  // Three layouts: one pair per line; all pairs backwards on a single line, parted by blanks and
  // tabs; and CR LF lines after two words that are no keys. The reader must therefore go by
  // tokens, not by lines or by position.
  for (const std::string& text : {Join(keys), Join(reversed, " \t "), "words first " + Join(keys, "\r\n")}) {
    // Without this reset, values left by the previous layout would hide a key that this one failed
    // to read.
    config_ = MachineConfig{};
    ASSERT_EQ(ReadIni(text), 0) << text;
    EXPECT_EQ(config_.xaxis, 1);
    EXPECT_EQ(config_.zaxis, 3);
    EXPECT_EQ(config_.pfreq, 60);
    EXPECT_FLOAT_EQ(config_.yscale, -1500.5f);
    EXPECT_FLOAT_EQ(config_.zscale, 4000.0f);
    EXPECT_FLOAT_EQ(config_.ymin, -0.25f);
    EXPECT_EQ(config_.xgain.kd, 1000);
    EXPECT_EQ(config_.ygain.ol, 254);
    EXPECT_EQ(config_.zgain.el, 4002);
    EXPECT_EQ(config_.zgain.dc, 16);
    EXPECT_EQ(config_.ypoff, 12);
    EXPECT_FLOAT_EQ(config_.maxang, 3.5f);
    EXPECT_STREQ(config_.comport, "SIM");
    EXPECT_EQ(config_.ziotype, 26);
  }
  EXPECT_TRUE(log_.messages.empty());
}

// Each numeric key gets its own value (its place in the table): a key read into another
// key's field, or into none, shows as a wrong number in exactly that row.
TEST_F(ConfigFiles, EveryKeyLandsInItsOwnField) {
  struct KeyField {
    const char* key;
    // A plain function pointer, which a lambda without captures converts to. The result is a
    // double because that holds any 32-bit integer and any float exactly, so one exact comparison
    // serves every kind of field.
    double (*field)(const MachineConfig&);
  };
#define FIELD(key, member) {key, [](const MachineConfig& c) { return static_cast<double>(c.member); }}
  const KeyField fields[] = {
      FIELD("xaxis:", xaxis),       FIELD("yaxis:", yaxis),       FIELD("zaxis:", zaxis),
      FIELD("bufsize:", bufsize),   FIELD("pfreq:", pfreq),       FIELD("xscale:", xscale),
      FIELD("yscale:", yscale),     FIELD("zscale:", zscale),     FIELD("xaccel:", xaccel),
      FIELD("yaccel:", yaccel),     FIELD("zaccel:", zaccel),     FIELD("xmaxvel:", xmaxvel),
      FIELD("ymaxvel:", ymaxvel),   FIELD("zmaxvel:", zmaxvel),   FIELD("xmin:", xmin),
      FIELD("ymin:", ymin),         FIELD("zmin:", zmin),         FIELD("xmax:", xmax),
      FIELD("ymax:", ymax),         FIELD("zmax:", zmax),         FIELD("xkp:", xgain.kp),
      FIELD("xkd:", xgain.kd),      FIELD("xki:", xgain.ki),      FIELD("xil:", xgain.il),
      FIELD("xol:", xgain.ol),      FIELD("xcl:", xgain.cl),      FIELD("xel:", xgain.el),
      FIELD("xsr:", xgain.sr),      FIELD("xdc:", xgain.dc),      FIELD("xpadv:", xpadv),
      FIELD("xpoff:", xpoff),       FIELD("ykp:", ygain.kp),      FIELD("ykd:", ygain.kd),
      FIELD("yki:", ygain.ki),      FIELD("yil:", ygain.il),      FIELD("yol:", ygain.ol),
      FIELD("ycl:", ygain.cl),      FIELD("yel:", ygain.el),      FIELD("ysr:", ygain.sr),
      FIELD("ydc:", ygain.dc),      FIELD("ypadv:", ypadv),       FIELD("ypoff:", ypoff),
      FIELD("zkp:", zgain.kp),      FIELD("zkd:", zgain.kd),      FIELD("zki:", zgain.ki),
      FIELD("zil:", zgain.il),      FIELD("zol:", zgain.ol),      FIELD("zcl:", zgain.cl),
      FIELD("zel:", zgain.el),      FIELD("zsr:", zgain.sr),      FIELD("zdc:", zgain.dc),
      FIELD("zpadv:", zpadv),       FIELD("zpoff:", zpoff),       FIELD("maxang:", maxang),
      FIELD("xiotype:", xiotype),   FIELD("yiotype:", yiotype),   FIELD("ziotype:", ziotype),
  };
#undef FIELD
  // Together with "comport:" this makes the 58 keys. A row dropped from the table stops the build
  // instead of quietly leaving a key untested.
  static_assert(sizeof fields / sizeof fields[0] == 57, "57 numeric keys and the port");
  std::string text = "comport: COM7\n";
  for (size_t i = 0; i < std::size(fields); ++i) {
    // Row i gets i + 1: "xaxis:" 1, "xkp:" 21, "ziotype:" 57. Counting from 1 keeps a zero field
    // from passing for one that was read, and 57 still fits the 8-bit gain fields.
    text += std::string(fields[i].key) + " " + std::to_string(i + 1) + "\n";
  }
  ASSERT_EQ(ReadIni(text), 0);
  for (size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(fields[i].field(config_), static_cast<double>(i + 1)) << fields[i].key;
  }
  EXPECT_STREQ(config_.comport, "COM7");
}

TEST_F(ConfigFiles, SampleMachineFilesRead) {
  // TANDO_MACHINE_DIR must be a string literal, since it is joined to the file name by literal
  // concatenation. The files are read where they lie, so editing the samples can break this test.
  ASSERT_EQ(ReadMachineConfig(config_, TANDO_MACHINE_DIR "/tando.ini"), 0);
  EXPECT_STREQ(config_.comport, "SIM");
  EXPECT_FLOAT_EQ(config_.xscale, 2000.0f);
  EXPECT_FLOAT_EQ(config_.zmaxvel, 1.0f);
  EXPECT_EQ(config_.units, kUnitInch);
  ASSERT_EQ(ReadToolLengths(tools_, TANDO_MACHINE_DIR "/tando.tll"), 0);
  // The index is one less than the entry's place in the file: length[1] is the second entry and
  // length[19] the twentieth.
  EXPECT_FLOAT_EQ(tools_.length[1], 1.25f);
  EXPECT_FLOAT_EQ(tools_.length[19], 0.0f);
}

// Each failure names the key it stopped at (or the keys never seen), for the operator.
TEST_F(ConfigFiles, IncompleteOrMalformedFilesGiveMinusTwoAndNameTheKey) {
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
  };
  const std::vector<KeyValue> keys = AllKeys();
  // Some cases rest on exact sizes. The over-long token has 19 letters before "xpoff:", so a
  // reader taking tokens in pieces of 19 would wrongly find the key in the second piece. 1e39 is
  // above the largest float, about 3.4e38. A quoted value is cut after 24 characters, and a slash
  // with 255 letters makes a port one character too long. The empty file names three keys and
  // counts the other 58 - 3 = 55.
  const Case cases[] = {
      {"one key missing", Join(Without(keys, "xpoff:")), "\"xpoff:\" is missing"},
      {"value attached to its key", Join(Without(keys, "xpoff:")) + "xpoff:6\n", "\"xpoff:\" is missing"},
      {"key in capitals", Join(Without(keys, "xpoff:")) + "XPOFF: 6\n", "\"xpoff:\" is missing"},
      {"key as the tail of an over-long token",
       Join(Without(keys, "xpoff:")) + "abcdefghijklmnopqrsxpoff: 6\n", "\"xpoff:\" is missing"},
      {"three keys missing", Join(Without(Without(Without(keys, "xkp:"), "ykp:"), "zkp:")),
       "\"xkp:\", \"ykp:\", \"zkp:\" are missing"},
      {"letters for an integer before the last key", "xaxis: one\n" + Join(Without(keys, "xaxis:")),
       "\"xaxis:\" takes a whole number (32 bits at most), not \"one\""},
      {"integer beyond 32 bits", Join(Without(keys, "bufsize:")) + "bufsize: 99999999999\n",
       "\"bufsize:\" takes a whole number (32 bits at most), not \"99999999999\""},
      {"number beyond a float", Join(Without(keys, "xscale:")) + "xscale: 1e39\n",
       "\"xscale:\" takes a number, not \"1e39\""},
      {"a long word for a number", Join(Without(keys, "maxang:")) + "maxang: " + std::string(30, 'w') + "\n",
       "\"maxang:\" takes a number, not \"" + std::string(24, 'w') + "...\""},
      {"key at the end without its value", Join(Without(keys, "maxang:")) + "maxang:", "\"maxang:\" has no value"},
      {"port path of 256 characters", Join(Without(keys, "comport:")) + "comport: /" + std::string(255, 'p') + "\n",
       "\"comport:\" takes a port name of at most 255 characters, not one of 256"},
      {"port line of 300 characters", Join(Without(keys, "comport:")) + "comport: " + std::string(300, 'c') + "\n",
       "\"comport:\" takes a port name of at most 255 characters, not one of 300"},
      {"over-long port path after a good one", Join(keys) + "comport: /" + std::string(255, 'p') + "\n",
       "\"comport:\" takes a port name of at most 255 characters, not one of 256"},
      {"port name with a zero byte", Join(Without(keys, "comport:")) + "comport: CO" + std::string(1, '\0') + "M1\n",
       "\"comport:\" holds a zero byte"},
      {"empty file", "", "\"xaxis:\", \"yaxis:\", \"zaxis:\" and 55 more keys are missing"},
  };
  for (const Case& c : cases) {
    config_ = MachineConfig{};
    // Preset so that a reader that returns -2 without setting the text is caught.
    std::string problem = "stale";
    EXPECT_EQ(ReadMachineConfig(config_, Write("tando.ini", c.text).c_str(), &problem), -2) << c.what;
    EXPECT_EQ(problem, c.problem) << c.what;
  }
  // When the caller passes a problem string, the explanation goes there and nothing is logged.
  EXPECT_TRUE(log_.messages.empty());
}

// Every key's failure names it: a value it cannot take as the file's last key.
TEST_F(ConfigFiles, EveryKeysBadValueNamesTheKey) {
  for (const KeyValue& kv : AllKeys()) {
    // "bad" would be a valid port name, so the port gets 300 characters, over its limit of 255.
    const std::string bad = kv.key == "comport:" ? std::string(300, 'c') : "bad";
    std::string problem;
    config_ = MachineConfig{};
    // The key is taken out and put back at the end, so its bad value is met while this one key is
    // still outstanding. After a complete set a bad number would be let pass, as the next test
    // shows. No line end follows, so the value also ends the file.
    ASSERT_EQ(ReadMachineConfig(config_, Write("tando.ini", Join(Without(AllKeys(), kv.key)) + kv.key + " " + bad).c_str(),
                                &problem),
              -2)
        << kv.key;
    // rfind with position 0 can match only at the start, so this tests a prefix. Numbers, whole
    // numbers and ports word the rest differently but share "takes".
    EXPECT_EQ(problem.rfind("\"" + kv.key + "\" takes ", 0), 0u) << problem;
  }
}

TEST_F(ConfigFiles, ValuesAreReadAsTheirKindAndRepeatedKeysKeepTheLast) {
  // The additions follow a complete set, so each is a repeat that competes with a value already
  // read.
  std::vector<KeyValue> keys = AllKeys();
  keys.push_back({"xaxis:", "7"});             // repeated: the last one counts
  keys.push_back({"bufsize:", "1;"});          // an integer stops at its first non-digit
  keys.push_back({"xkp:", "70000"});           // 16-bit field keeps the low 16 bits
  keys.push_back({"xkd:", "-2"});
  keys.push_back({"yol:", "300"});             // 8-bit field keeps the low 8 bits
  keys.push_back({"xmin:", "-.5e-1"});
  keys.push_back({"comport:", "COM123456"});   // nine characters fit
  keys.push_back({"zaxis:", "letters"});       // unreadable, but every key was seen: 0
  ASSERT_EQ(ReadIni(Join(keys)), 0);
  EXPECT_EQ(config_.xaxis, 7);
  EXPECT_EQ(config_.bufsize, 1);
  // 70000 - 65536 = 4464, what is left in 16 bits; the 8-bit field below keeps 300 - 256 = 44 in
  // the same way.
  EXPECT_EQ(config_.xgain.kp, 70000 - 65536);
  EXPECT_EQ(config_.xgain.kd, -2);
  EXPECT_EQ(config_.ygain.ol, 300 - 256);
  EXPECT_FLOAT_EQ(config_.xmin, -0.05f);
  EXPECT_STREQ(config_.comport, "COM123456");
  // The unreadable repeat leaves the earlier 3 in place.
  EXPECT_EQ(config_.zaxis, 3);
}

// "units:" may be added to the 58 keys: inch or mm. Absent, the unit stays unnamed; any
// other value is refused with a message, so that no program is read in a unit guessed.
TEST_F(ConfigFiles, UnitsKeyIsOptionalAndNamesInchOrMm) {
  struct Case {
    std::string extra;
    int result;
    LengthUnit units;
    std::vector<std::string> messages;
  };
  // The values are case-sensitive, and a repeated key keeps its last value even on one line. In
  // the refused cases the unit must stay unnamed, not fall back to one of the two.
  const Case cases[] = {
      {"", 0, kUnitUnnamed, {}},
      {"units: inch\n", 0, kUnitInch, {}},
      {"units: mm\n", 0, kUnitMm, {}},
      {"units: inch units: mm\n", 0, kUnitMm, {}},
      {"units: cm\n", -2, kUnitUnnamed, {"TANDO.INI: \"units:\" must be inch or mm"}},
      {"units: INCH\n", -2, kUnitUnnamed, {"TANDO.INI: \"units:\" must be inch or mm"}},
      {"units:", -2, kUnitUnnamed, {"TANDO.INI: \"units:\" has no value"}},
  };
  for (const Case& c : cases) {
    config_ = MachineConfig{};
    // The log gathers messages over the whole test, so it is emptied for each case to be compared
    // alone.
    log_.messages.clear();
    EXPECT_EQ(ReadIni(Join(AllKeys()) + c.extra), c.result) << c.extra;
    EXPECT_EQ(config_.units, c.units) << c.extra;
    EXPECT_EQ(log_.messages, c.messages) << c.extra;
  }
  config_ = MachineConfig{};
  // This file also holds 58 keys, 57 required ones and "units:", so a reader that merely counted
  // keys would accept it.
  EXPECT_EQ(ReadIni("units: mm\n" + Join(Without(AllKeys(), "xpoff:"))), -2);  // the 58 are still needed
}

TEST_F(ConfigFiles, PortIsADevicePathOfUpTo255Characters) {
  // The prefix is 18 characters long, and 18 + 237 = 255, the longest name accepted.
  const std::string longest = "/dev/serial/by-id/" + std::string(255 - 18, 'u');
  for (const std::string& port : {std::string("SIM"), std::string("/dev/ttyUSB10"),
                                  std::string("/dev/serial/by-id/usb-FTDI_USB-RS485_Cable_FT1ABCDE-if00-port0"), longest}) {
    config_ = MachineConfig{};
    ASSERT_EQ(ReadIni(Join(Without(AllKeys(), "comport:")) + "comport: " + port + "\n"), 0) << port;
    EXPECT_EQ(std::string(config_.comport), port);
  }
}

TEST_F(ConfigFiles, OverLongPortNameIsNotCut) {
  std::string text = Join(Without(AllKeys(), "comport:")) + "comport: /" + std::string(255, 'a') + "\n";
  // A known port is planted first: refusing the 256-character path must leave it whole, with no
  // shortened path written over it.
  std::snprintf(config_.comport, sizeof config_.comport, "before");
  EXPECT_EQ(ReadIni(text), -2);
  EXPECT_STREQ(config_.comport, "before");
}

TEST_F(ConfigFiles, MissingFilesAreReported) {
  EXPECT_EQ(ReadMachineConfig(config_, (dir_ / "none.ini").c_str()), -1);
  EXPECT_EQ(ReadToolLengths(tools_, (dir_ / "none.tll").c_str()), -1);
  // On Linux a folder can be opened for reading and fails only at the first read, so this reaches
  // a different failure from a missing file but must report the same.
  EXPECT_EQ(ReadMachineConfig(config_, dir_.c_str()), -1);  // a folder cannot be read
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"Could not find TANDO.INI", "Could not find TANDO.TLL",
                                                 "Could not find TANDO.INI"}));
}

// Entry n reads "Tn: n.5", so a length tells which entry it came from, and .5 is exact in a float.
std::string ToolEntries(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "T" + std::to_string(i) + ": " + std::to_string(i) + ".5\n";
  return text;
}

TEST_F(ConfigFiles, ToolLengthFileNeedsTwentyEntries) {
  struct Case {
    const char* what;
    std::string text;
    int result;
  };
  // Entries count by position and their labels are not matched: one with a 19-letter label plus 19
  // ordinary ones makes 20. One letter more and the file is refused, though it still has 20
  // entries. Reading stops after the twentieth, so neither a further entry nor junk matters there.
  const Case cases[] = {
      {"19 entries", ToolEntries(19), -2},
      {"20 entries", ToolEntries(20), 0},
      {"21 entries, the last ignored", ToolEntries(21), 0},
      {"20 entries then junk", ToolEntries(20) + "junk", 0},
      {"a length that is no number", "T1: long\n" + ToolEntries(19), -2},
      {"a label of 20 characters", "abcdefghijklmnopqrst 1.0\n" + ToolEntries(19), -2},
      {"a label of 19 characters", "abcdefghijklmnopqrs 1.0\n" + ToolEntries(19), 0},
      {"label without a length at the end", ToolEntries(19) + "T20:", -2},
  };
  for (const Case& c : cases) {
    tools_ = ToolLengthTable{};
    EXPECT_EQ(ReadTll(c.text), c.result) << c.what;
  }
  // Entry 1 lands in length[0] and entry 20 in length[19]; the 21.5 of entry 21 must not replace
  // the last one.
  ReadTll(ToolEntries(21));
  EXPECT_FLOAT_EQ(tools_.length[0], 1.5f);
  EXPECT_FLOAT_EQ(tools_.length[19], 20.5f);
}

TEST(AxisOf, PicksTheFieldsOfOneAxis) {
  // Everything but the Y fields set below stays zero, so a value picked from X or Z would show up
  // as 0.
  MachineConfig config{};
  config.yaxis = 2;
  config.yscale = -1500.0f;
  config.ymax = 9.0f;
  config.ypadv = 11;
  config.ygain.kp = 101;
  AxisConfig y = AxisOf(config, AxisY);
  EXPECT_EQ(y.addr, 2);
  EXPECT_FLOAT_EQ(y.scale, -1500.0f);
  EXPECT_FLOAT_EQ(y.max, 9.0f);
  EXPECT_EQ(y.padv, 11);
  EXPECT_EQ(y.gain->kp, 101);
}

}  // namespace
