// The listener's side of the teacher's table: only a child that shows the
// key gets the table, then every change and word of each recorded run; a
// pupil's session gets nothing, whatever it sends; a teacher's connection
// that cannot keep up is dropped.
#include "classroom/class_channels.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace szamolas {
namespace {

using nlohmann::json;

// A wait status as waitpid gives it.
constexpr int exitedWith(int status) {
    // The exit code sits in the second byte and the low byte stays 0 for a normal exit: 129 gives
    // 33024.
    return status << 8;
}

std::string hexOf(const TeacherKey& key) {
    std::string text;
    key.appendHex(text);
    return text;
}

PupilProgress titleOf(const std::string& name) {
    PupilProgress row;
    row.name = name;
    return row;
}

// Stands in for the listening process without sockets: messages go straight into the channels, and
// wait collects what would be sent. The digest is made from the key and the channels from the
// digest, so the three members must stay declared in that order.
class Listener {
public:
    Listener() : digest_(key_), channels_(digest_, std::locale::classic()) {}

    // Everything sent before the next wait, child by child.
    std::map<ChildId, std::vector<std::string>> wait() {
        std::map<ChildId, std::vector<std::string>> sent;
        channels_.beforeWait([&](ChildId child, std::string_view message) {
            // false tells the channels that this child's connection took nothing.
            if (cut_.contains(child)) return false;
            sent[child].emplace_back(message);
            return true;
        });
        return sent;
    }
    void report(ChildId child, const PupilProgress& row) {
        // The row is encoded first, so it arrives as a message, the way a child's words do.
        channels_.received(child, encodeProgress(row));
    }

    TeacherKey key_;
    KeyDigest digest_;
    ClassChannels channels_;
    std::set<ChildId> cut_;  // children whose channel takes nothing
};

// The ids and states of the rows in these messages, and whether the order came.
std::map<ChildId, std::string> statesIn(const std::vector<std::string>& messages) {
    std::map<ChildId, std::string> states;
    for (const std::string& message : messages) {
        const json parsed = json::parse(message);
        // The order and the note of a recorded run have no rows. All messages must be JSON,
        // though, as parse throws on anything else.
        if (!parsed.contains("pupils")) continue;
        // Later messages overwrite earlier ones, so the result has the last state sent for an id.
        for (const json& row : parsed["pupils"]) states[row["id"]] = row["state"];
    }
    return states;
}

TEST(ClassChannels, OnlyAChildThatShowsTheKeyGetsTheTable) {
    Listener listener;
    listener.report(1, titleOf("Anna"));
    EXPECT_TRUE(listener.wait().empty()) << "nobody watches yet";

    const std::string key = hexOf(listener.key_);
    std::string upper = key;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // What a pupil's process might send to ask for the table.
    for (const std::string& asking :
         {encodeWatch(""), encodeWatch(key.substr(0, 31)), encodeWatch(key + "0"),
          encodeWatch(upper), std::string(R"({"tabla":true})"), std::string(R"({"pupils":[]})"),
          std::string(R"({"order":[]})"), std::string(kRecordTookARun), std::string("watch")}) {
        // Child 2 tries key texts that are empty, one digit short or one too long, and then the
        // table's own kinds of message. None may make it a watcher.
        listener.channels_.received(2, asking);
    }
    EXPECT_TRUE(listener.wait().empty()) << "a wrong key gets nothing";

    listener.channels_.received(3, encodeWatch(key));
    auto sent = listener.wait();
    ASSERT_EQ(sent.size(), 1u);
    const auto& whole = sent.at(3);
    // A new watcher is brought up to date in this order: the rows, their order, then the note to
    // read the summary. Anna's row was reported before anyone watched and still arrives.
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(statesIn(whole), (std::map<ChildId, std::string>{{1, "title"}}));
    EXPECT_EQ(json::parse(whole[1]), json::parse(R"({"order":[1]})"));
    EXPECT_EQ(whole[2], kRecordTookARun) << "the summary is to be read now";
}

TEST(ClassChannels, WatchersGetEachChangeAndEachRecordedRun) {
    Listener listener;
    listener.channels_.received(8, encodeWatch(hexOf(listener.key_)));
    listener.channels_.received(9, encodeWatch(hexOf(listener.key_)));
    // Takes away the messages that greet new watchers, so that later checks see changes alone.
    listener.wait();

    PupilProgress row = titleOf("Anna");
    listener.report(1, row);
    auto sent = listener.wait();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(statesIn(sent[8]), (std::map<ChildId, std::string>{{1, "title"}}));
    EXPECT_EQ(sent[8], sent[9]);
    EXPECT_FALSE(sent.contains(1)) << "the pupil's own session gets nothing back";

    row.state = PupilState::Questions;
    listener.report(1, row);
    row.level = "2";
    row.tasks = 4;
    row.state = PupilState::Drilling;
    // The Questions state was replaced before a wait came, so the watchers never see it.
    listener.report(1, row);
    sent = listener.wait();
    EXPECT_EQ(sent[8].size(), 1u) << "the reports between two waits go as one";
    EXPECT_EQ(statesIn(sent[8]), (std::map<ChildId, std::string>{{1, "drilling"}}));

    row.task = 4;
    row.right = 4;
    row.state = PupilState::Evaluation;
    row.percent = 100;
    row.grade = "5";
    listener.report(1, row);
    // Sends the evaluation first, so the next wait holds what the recorded count going from 0 to 1
    // brings.
    listener.wait();
    row.recorded = 1;
    listener.report(1, row);
    sent = listener.wait();
    EXPECT_EQ(sent[8].back(), kRecordTookARun);

    listener.cut_.insert(9);
    // An exit with 129 shows the pupil as lost, although the evaluation had been reached.
    listener.channels_.ended(1, exitedWith(129));
    sent = listener.wait();
    EXPECT_EQ(statesIn(sent[8]), (std::map<ChildId, std::string>{{1, "lost"}}));
    EXPECT_FALSE(sent.contains(9));
    // Child 9 could receive again from here on. That it still gets nothing shows that one failed
    // send drops a watcher for good.
    listener.cut_.clear();
    listener.report(2, titleOf("Béla"));
    sent = listener.wait();
    EXPECT_TRUE(sent.contains(8));
    EXPECT_FALSE(sent.contains(9)) << "a watcher that could not keep up is dropped";
}

TEST(ClassChannels, AWatcherReportsNothingAndAnEndedOneGetsNothing) {
    Listener listener;
    listener.channels_.received(8, encodeWatch(hexOf(listener.key_)));
    listener.wait();
    // Child 8 has shown the key, so its report is ignored: it makes no row and sends no message.
    listener.report(8, titleOf("Tanár"));
    EXPECT_TRUE(listener.wait().empty());
    EXPECT_EQ(listener.channels_.table().row(8), nullptr);
    listener.channels_.ended(8, exitedWith(0));
    // This change would go to a watcher, but the only one has ended.
    listener.report(1, titleOf("Anna"));
    EXPECT_TRUE(listener.wait().empty());
}

TEST(ClassChannels, AForkedChildForgetsTheTable) {
    Listener listener;
    listener.report(1, titleOf("Anna"));
    listener.channels_.received(8, encodeWatch(hexOf(listener.key_)));
    // Drops the rows and the watchers alike: child 8 had asked and was still owed the table, yet
    // the wait below sends nothing.
    listener.channels_.forgetInChild();
    EXPECT_TRUE(listener.channels_.table().order().empty());
    EXPECT_TRUE(listener.wait().empty());
}

}  // namespace
}  // namespace szamolas
