/*
 * Exercises one task record first in memory, turning text into typed values and back and comparing
 * records, and then through XML files in fresh temporary folders. Values are addressed by row
 * index. For the file tests a record is bound to a path with setTaskFilePath before save_xml or
 * load_xml, and a second record bound to the same path reads the result. Loading lays the file
 * over what the record already holds, so several tests start from a filled copy to tell kept
 * values from defaults. Tests that check date text set the process time zone to UTC themselves and
 * leave it set.
 */
#include "comma_locale.h"
#include "test_support.h"
#include "ts_task_file.h"
#include "ts_task_record.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>

#include <clocale>
#include <cstdlib>
#include <fstream>

using namespace orv::taskstore;

namespace {

// Local time of a calendar date, as the task file's dates are read.
int64_t localTime(int y, int mo, int d, int h, int mi, int s) {
    // struct tm counts years from 1900 and months from 0, so 2014/05 becomes 114 and 4.
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // A negative flag lets mktime decide whether daylight saving applies; 0 would shift summer
    // dates by an hour in zones that have it.
    t.tm_isdst = -1;
    return int64_t(mktime(&t));
}

// A file that cannot be opened gives an empty string, so the caller's comparison fails instead of
// an exception being thrown.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// the caller loads it. The folder must already exist.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

} // namespace

TEST(TaskRecord, TextFormsTable) {
    struct Case {
        size_t row;
        const char* text;
        const char* written; // value_to_string after string_to_value
    };
    // Numbers take the leading part that parses and drop the rest. Paper type wraps to 16 bits:
    // 65537 - 65536 = 1, and -1 becomes 65535. Roll width stops at 2^63 - 1 even for the text of
    // 2^64 - 1. Reals are written with two decimals, so " 2.5e1z" is read as 25 and written
    // "25.00". Dates accept both separators and outer blanks, but a date without a time falls back
    // to zero, the epoch. Only comments keep their blanks.
    const Case cases[] = {
        {kPaperSavingMode, "TRUE", "true"},
        {kPaperSavingMode, "True", "true"},
        {kPaperSavingMode, "1", "false"},
        {kPaperSavingMode, "yes", "false"},
        {kPaperSavingMode, "", "false"},
        {kPaperTypeId, "65537", "1"},
        {kPaperTypeId, " 42abc", "42"},
        {kPaperTypeId, "abc", "0"},
        {kPaperTypeId, "-1", "65535"},
        {kRollWidth, "18446744073709551615", "9223372036854775807"},
        {kRollWidth, "  7x", "7"},
        {kMaxDeltaE, "1.234", "1.23"},
        {kMaxDeltaE, " 2.5e1z", "25.00"},
        {kMaxDeltaE, "x", "0.00"},
        {kComment, " keep  spaces ", " keep  spaces "},
        {kTaskStartDate, "2014/05/06 09:07:03", "2014/05/06 09:07:03"},
        {kTaskStartDate, " 2014-05-06T09:07:03 ", "2014/05/06 09:07:03"},
        {kTaskStartDate, "2014/05/06", "1970/01/01 00:00:00"},
    };
    // The zone must be fixed before any conversion: the zero date prints as 1970/01/01 00:00:00
    // only in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    for (const auto& c : cases) {
        // A new record for each case keeps a rejected text from passing on the value of the case
        // before.
        c_measure_task r;
        r.string_to_value(c.text, c.row);
        EXPECT_EQ(c.written, r.value_to_string(c.row))
            << "row " << c.row << " \"" << c.text << "\"";
    }
    c_measure_task r;
    // The round trip above would hide an offset made on reading and undone on writing, so the
    // stored seconds are also compared with mktime's own result.
    r.string_to_value(" 2014-05-06T09:07:03 ", kTaskStartDate);
    EXPECT_EQ(localTime(2014, 5, 6, 9, 7, 3), r.date(kTaskStartDate));
}

TEST(TaskRecord, DefaultsAndLongTexts) {
    c_measure_task r;
    for (size_t row = 0; row < kParamCount; ++row) {
        // These three flags start as true and the other Boolean rows as false; NewRecordTree
        // counts the same three in a saved file.
        const bool isTrue = row == kApplyLabel || row == kUseDryFan || row == kRunColorCheck;
        if (parameterTable()[row].type == ParamType::Boolean) {
            EXPECT_EQ(isTrue, r.boolean(row)) << parameterTable()[row].path;
        }
    }
    // Long texts (paths) are kept whole, never cut at a buffer size.
    const std::string longPath = "/" + std::string(3000, 'p');
    r.setText(kChartPath, longPath);
    EXPECT_EQ(longPath, r.value_to_string(kChartPath));
}

// A comma-decimal locale must not reach the task file's numbers.
TEST(TaskRecord, DoublesIgnoreTheProcessLocale) {
    // With a decimal comma, locale-aware formatting would write "1,23", and locale-aware parsing
    // of "1.23" would stop at the point and give 1. Both directions are therefore checked while
    // the locale is active.
    ORV_ENTER_COMMA_LOCALE(comma, LC_NUMERIC);
    c_measure_task r;
    r.setReal(kCertificationMaxDeltaE, 1.234);
    EXPECT_EQ("1.23", r.value_to_string(kCertificationMaxDeltaE));
    c_measure_task back;
    back.string_to_value("1.23", kCertificationMaxDeltaE);
    EXPECT_DOUBLE_EQ(1.23, back.real(kCertificationMaxDeltaE));
}

TEST(TaskRecord, EqualityAndDuplicates) {
    c_measure_task a;
    a.setText(kTaskName, "Weekly");
    a.setText(kComment, "first");
    a.setReal(kCertificationAveDeltaE, 1.5);
    a.setU16(kPaperTypeId, 12);

    // The file path belongs to the object and not to the task: copying leaves it empty, assignment
    // keeps the target's own, and neither comparison looks at it.
    c_measure_task_operator withPath(a);
    withPath.setTaskFilePath("/x/y.xml");
    c_measure_task_operator copy(withPath);
    EXPECT_TRUE(copy.taskFilePath().empty());
    EXPECT_TRUE(copy.is_equal_task_params(withPath));
    EXPECT_TRUE(copy.is_duplicate_task_params(withPath));
    c_measure_task_operator assigned;
    assigned.setTaskFilePath("/own.xml");
    assigned = withPath;
    EXPECT_EQ("/own.xml", assigned.taskFilePath());

    // These four rows hold what a single run produced. The duplicate check skips them, so two runs
    // of one task match, while the equality check counts them.
    c_measure_task runOnly(a);
    runOnly.setText(kTaskId, "2014_05_06_0001");
    runOnly.setDate(kTaskEndDate, 99);
    runOnly.setReal(kMaxDeltaE, 3.0);
    runOnly.setText(kInternalResult, "/r.txt");
    EXPECT_TRUE(runOnly.is_duplicate_task_params(a));
    EXPECT_FALSE(runOnly.is_equal_task_params(a));

    c_measure_task comment(a);
    comment.setText(kComment, "second");
    EXPECT_FALSE(comment.is_duplicate_task_params(a));
    EXPECT_FALSE(comment.is_equal_task_params(a));

    // 1.234 is stored as 1.23: the reloaded record equals 1.23, not 1.234.
    const std::string dir = orv::test::makeTempDir("dbl");
    // Saving rounds only the written text. The record d still holds 1.234 afterwards, which is why
    // the reloaded one differs from it.
    c_measure_task_operator d;
    d.setReal(kMaxDeltaE, 1.234);
    d.setTaskFilePath(dir + "/t.xml");
    ASSERT_EQ(0, d.save_xml());
    c_measure_task_operator loaded;
    loaded.setTaskFilePath(dir + "/t.xml");
    ASSERT_EQ(0, loaded.load_xml());
    c_measure_task_operator exact;
    exact.setReal(kMaxDeltaE, 1.23);
    EXPECT_TRUE(loaded.is_equal_task_params(exact));
    EXPECT_FALSE(loaded.is_equal_task_params(d));
}

TEST(TaskFile, NewRecordTree) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string dir = orv::test::makeTempDir("golden");
    c_measure_task_operator r;
    r.setTaskFilePath(dir + "/new.xml");
    ASSERT_EQ(0, r.save_xml());
    const std::string text = readAll(dir + "/new.xml");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(0u, text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0));

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray::fromStdString(text)));
    QDomElement root = doc.documentElement();
    EXPECT_EQ("task_log", root.tagName());
    // The tags are collected in document order and compared as a list, so moving an element fails
    // the test just as losing one does.
    QStringList top;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        top << e.tagName();
    }
    EXPECT_EQ(QStringList({"task_id", "friendly_name", "model_name", "serial_number",
                           "execution_date", "task_name", "comment", "preview_image",
                           "execution_mode", "print_setting", "user_image_setting",
                           "measurement_setting", "color_check_setting", "execution_result"}),
              top);
    int leaves = 0, trues = 0;
    // The lambda calls itself, so it needs a named std::function captured by reference. An element
    // without child elements counts as a leaf even when its text is empty, so unset rows must be
    // written too.
    std::function<void(const QDomElement&)> walk = [&](const QDomElement& e) {
        if (e.firstChildElement().isNull()) {
            ++leaves;
            trues += e.text() == "true";
            return;
        }
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            walk(c);
        }
    };
    walk(root);
    EXPECT_EQ(76, leaves); // 77 rows, one of them the attribute
    EXPECT_EQ(3, trues);
    QDomElement imageProfile = root.firstChildElement("user_image_setting")
                                   .firstChildElement("cms_setting")
                                   .firstChildElement("src_profile");
    EXPECT_EQ("false", imageProfile.attribute("use_embeded_profile"));
    EXPECT_EQ("1970/01/01 00:00:00",
              root.firstChildElement("execution_date").firstChildElement("task_start_date").text());
    QDomElement ms = root.firstChildElement("measurement_setting");
    EXPECT_EQ("patch_long", ms.firstChildElement("result_apply").nextSiblingElement().tagName());
    EXPECT_FALSE(ms.firstChildElement("extention").isNull());
}

TEST(TaskFile, LoadingKeepsWhatIsMissing) {
    const std::string dir = orv::test::makeTempDir("load");
    c_measure_task_operator full;
    full.setText(kChartPath, "/charts/a.txt");
    full.setU16(kPaperTypeId, 7);
    full.setU64(kIntent, 3);
    // Markup characters here and non-ASCII letters in the task name must survive escaping and
    // encoding in both directions.
    full.setText(kComment, "a & b < c > d \"e\"");
    full.setText(kTaskName, "\u00e9t\u00e9");
    full.setTaskFilePath(dir + "/full.xml");
    ASSERT_EQ(0, full.save_xml());

    c_measure_task_operator back;
    back.setTaskFilePath(dir + "/full.xml");
    ASSERT_EQ(0, back.load_xml());
    EXPECT_TRUE(back.is_equal_task_params(full));

    // No print_setting: rows 11-33 keep what the record held before.
    writeAll(dir + "/partial.xml",
             "<?xml version=\"1.0\"?><task_log><comment>new</comment></task_log>");
    // The copy brings the values of full but not its path, so the path has to be set before
    // loading.
    c_measure_task_operator partial(full);
    partial.setTaskFilePath(dir + "/partial.xml");
    ASSERT_EQ(0, partial.load_xml());
    EXPECT_EQ("new", partial.text(kComment));
    // The loop relies on the print settings being one unbroken run of rows, both ends included.
    for (size_t row = kChartPath; row <= kDstProfile; ++row) {
        EXPECT_TRUE(partial.is_equal_value(full, row)) << row;
    }

    writeAll(dir + "/root.xml", "<task_log/>");
    c_measure_task_operator rootOnly(full);
    rootOnly.setTaskFilePath(dir + "/root.xml");
    EXPECT_EQ(0, rootOnly.load_xml());
    EXPECT_TRUE(rootOnly.is_equal_task_params(full));

    // Duplicated intermediates: the first match in document order counts,
    // even when it sits under the second parent.
    writeAll(dir + "/dup.xml", "<task_log><print_setting><chart_path>one</chart_path>"
                               "</print_setting><print_setting><cms_setting><intent>9</intent>"
                               "</cms_setting></print_setting><comment>x</comment>"
                               "<comment>y</comment></task_log>");
    c_measure_task_operator dup;
    dup.setTaskFilePath(dir + "/dup.xml");
    ASSERT_EQ(0, dup.load_xml());
    EXPECT_EQ(9u, dup.u64(kIntent));
    EXPECT_EQ("x", dup.text(kComment));

    // Status 3 is for a file that does not exist and 6 for one whose content is refused. In each
    // case the record must stay exactly as it was before the load.
    const struct {
        const char* file;
        int status;
    } failures[] = {{"missing.xml", 3}, {"broken.xml", 6}, {"entity.xml", 6}};
    // The first file ends with open elements. The second is well-formed but declares an entity,
    // and is refused with the same status.
    writeAll(dir + "/broken.xml", "<task_log><comment>");
    writeAll(dir + "/entity.xml", "<!DOCTYPE t [<!ENTITY a \"aaaa\">]><task_log>&a;</task_log>");
    for (const auto& f : failures) {
        c_measure_task_operator r(full);
        r.setTaskFilePath(dir + "/" + f.file);
        EXPECT_EQ(f.status, r.load_xml()) << f.file;
        EXPECT_TRUE(r.is_equal_task_params(full)) << f.file;
    }
}

// Why a run failed is kept with it; a file written before the reason was
// kept reads as a run without one.
TEST(TaskFile, FailureReasonRoundTripsAndOldFilesHaveNone) {
    const std::string dir = orv::test::makeTempDir("reason");
    c_measure_task_operator failed;
    failed.setU16(kTestResult, 1);
    failed.setU16(kErrorCode, 16);
    failed.setTaskFilePath(dir + "/failed.xml");
    ASSERT_EQ(0, failed.save_xml());
    EXPECT_NE(std::string::npos, readAll(dir + "/failed.xml").find("<error_code>16</error_code>"));
    c_measure_task_operator back;
    back.setTaskFilePath(dir + "/failed.xml");
    ASSERT_EQ(0, back.load_xml());
    EXPECT_EQ(16, back.u16(kErrorCode));
    // A default record has neither a test result nor an error code, so a match shows that the
    // duplicate check skips both rows.
    EXPECT_TRUE(back.is_duplicate_task_params(c_measure_task())) << "a run member only";

    writeAll(dir + "/old.xml", "<?xml version=\"1.0\"?><task_log><execution_result>"
                               "<test_result>1</test_result></execution_result></task_log>");
    c_measure_task_operator old;
    old.setTaskFilePath(dir + "/old.xml");
    ASSERT_EQ(0, old.load_xml());
    EXPECT_EQ(1, old.u16(kTestResult));
    EXPECT_EQ(0, old.u16(kErrorCode));
}

TEST(TaskFile, SaveFailuresLeaveTheOldFile) {
    const std::string dir = orv::test::makeTempDir("save");
    c_measure_task_operator r;
    r.setTaskFilePath(dir + "/missing/folder/t.xml");
    // Saving does not create missing folders; it reports 8.
    EXPECT_EQ(8, r.save_xml());

    writeAll(dir + "/t.xml", "old content");
    // Only the folder loses write permission, while t.xml itself stays writable. Overwriting it in
    // place would succeed, so the expected 8 holds only for a save that needs a new entry in the
    // folder.
    ASSERT_EQ(0, chmod(dir.c_str(), 0555));
    r.setTaskFilePath(dir + "/t.xml");
    if (geteuid() != 0) { // root writes anyway
        EXPECT_EQ(8, r.save_xml());
        EXPECT_EQ("old content", readAll(dir + "/t.xml"));
    }
    // The checks above do not stop the test when they fail, so this line is reached and the
    // folder's content can be deleted again.
    chmod(dir.c_str(), 0755);
}
