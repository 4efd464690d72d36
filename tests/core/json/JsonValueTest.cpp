/*
 * Exercises the JSON value tree as a container whose copies share storage until one of them
 * changes. Most tests parse a literal, copy or move the tree, change one side and compare the
 * compact text of both, since a leaked change shows up there. Where sharing itself is in question,
 * they compare string or list handles, or ask Identical. Order matters around Settle: references
 * taken for change are used before it, and copies made after it share their lists again. Reads
 * that must not open a tree for change go through std::as_const.
 */
#include "core/json/Json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json/JsonOwnCopy.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

// The third and fourth texts are exactly 22 and 23 characters long, so both sides of the storage
// border go through copying, moving and parsing.
TEST(JsonValue, NumberTextIsKeptAtEveryLength) {
    // 22 characters sit inside the value, 23 and more are held apart.
    const std::string texts[] = {"0", "-1.50e+3", "1234567890.12345678901",
                                 "1234567890.123456789012",
                                 "-12345678901234567890123456789.5e-300"};
    for (const std::string& text : texts) {
        const JsonValue n = JsonValue::NumberText(text);
        JsonValue copy = n;
        JsonValue moved = std::move(copy);
        EXPECT_EQ(moved.NumberText(), text);
        EXPECT_EQ(JsonValue(n).NumberText(), text);
        // Only the copy was moved from, and it must read as null afterwards; n keeps its text for
        // the checks around this one.
        EXPECT_TRUE(copy.IsNull());
        // The reader must keep the spelling, not just the number: -1.50e+3 has to come back with
        // its trailing zero and plus sign.
        const JsonValue read = JsonReader::Parse("[" + text + "]");
        EXPECT_EQ(read[0].NumberText(), text);
    }
}

TEST(JsonValue, CopiesAreIndependentAndShareStrings) {
    JsonValue doc =
        JsonReader::Parse(R"({"s":"a long text that is not shared by accident","l":[],"o":{}})");
    JsonValue copy = doc;
    // Handles are compared here, so two separate strings with equal characters would fail.
    EXPECT_EQ(copy.Find("s")->SharedString(), doc.Find("s")->SharedString());
    // The non-const Find leads into the copy's own containers. Its lists have to part from those
    // of doc before the push, or doc would no longer report size 0 below.
    copy.Find("l")->Push(JsonValue::Integer(1));
    copy.Find("o")->Set("k", JsonValue::Bool(true));
    EXPECT_EQ(doc.Find("l")->Size(), 0u);
    EXPECT_EQ(doc.Find("o")->Size(), 0u);
    EXPECT_EQ(JsonWriter::Compact(copy),
              R"({"s":"a long text that is not shared by accident","l":[1],"o":{"k":true}})");
    EXPECT_EQ(JsonWriter::Compact(doc),
              R"({"s":"a long text that is not shared by accident","l":[],"o":{}})");
}

// Copies share lists until one changes: every way of changing a copy, at every depth, leaves
// the tree it came from as it was, and the other way round.
TEST(JsonValue, ACopyChangedAnyWayLeavesItsTreeAsItWas) {
    // This literal is already in the writer's compact form, so an untouched tree can be compared
    // with it directly.
    const std::string text = R"({"a":{"b":[1,{"c":"x"}],"d":2},"e":[[3],[4]],"f":"long enough to share"})";
    using Change = void (*)(JsonValue&);
    // Lambdas without captures convert to plain function pointers, so the same change can be
    // applied to a copy or to the source tree. A new entry must really alter the text, because the
    // loop also checks that the changed side differs.
    const std::pair<const char*, Change> changes[] = {
        {"set at the top", [](JsonValue& v) { v.Set("g", JsonValue::Integer(5)); }},
        {"replace at the top", [](JsonValue& v) { v.Set("f", JsonValue::Null()); }},
        {"remove", [](JsonValue& v) { v.Remove("a"); }},
        {"deep member", [](JsonValue& v) { v.Find("a")->Find("b")->Items()[1].Set("c", JsonValue::String("y")); }},
        {"deep item", [](JsonValue& v) { v.Find("e")->Items()[1].Items()[0] = JsonValue::Integer(9); }},
        {"push", [](JsonValue& v) { v.Find("e")->Items()[0].Push(JsonValue::Bool(true)); }},
        {"erase", [](JsonValue& v) { auto& items = v.Find("e")->Items(); items.erase(items.begin()); }},
        {"members by hand", [](JsonValue& v) { v.Find("a")->Members().pop_back(); }},
        {"through operator[]", [](JsonValue& v) { v.Find("a")->Find("b")->operator[](0) = JsonValue::Integer(7); }},
    };
    for (const auto& [name, change] : changes) {
        // Independence must hold whether or not the tree was settled before it was copied, so each
        // change runs in both states.
        for (const bool settled : {false, true}) {
            JsonValue tree = JsonReader::Parse(text);
            if (settled) tree.Settle();
            JsonValue copy = tree;
            change(copy);
            EXPECT_EQ(JsonWriter::Compact(tree), text) << name << " settled " << settled;
            EXPECT_NE(JsonWriter::Compact(copy), text) << name;
            // The other way: the tree changed, its earlier copy stays.
            JsonValue other = JsonReader::Parse(text);
            if (settled) other.Settle();
            const JsonValue before = other;
            change(other);
            EXPECT_EQ(JsonWriter::Compact(before), text) << name << " settled " << settled;
        }
    }
}

// A reference taken for change reaches only its own tree, also after the tree was copied;
// a settled tree's copies share what neither changed.
TEST(JsonValue, AReferenceKeptForChangeNeverReachesACopy) {
    JsonValue tree = JsonReader::Parse(R"({"elements":[{"x":1},{"x":2}],"title":"t"})");
    // Both pointers reach into the tree's own lists. They stay usable across the copy and the
    // change of the title because neither step may move or replace the elements list.
    JsonValue* first = &tree.Find("elements")->Items()[0];
    JsonValue* x = first->Find("x");
    // The copy is taken while both pointers are still in use. If it shared the elements list, the
    // later writes of 10 and 11 through x would appear in it.
    const JsonValue copy = tree;
    *x = JsonValue::Integer(10);
    tree.Set("title", JsonValue::String("u"));
    *x = JsonValue::Integer(11);  // still this tree's, after the change beside it
    // Adding a member may move the members of this object, so x is not used after this line.
    first->Set("y", JsonValue::Integer(3));
    EXPECT_EQ(JsonWriter::Compact(copy), R"({"elements":[{"x":1},{"x":2}],"title":"t"})");
    EXPECT_EQ(JsonWriter::Compact(tree), R"({"elements":[{"x":11,"y":3},{"x":2}],"title":"u"})");
    EXPECT_FALSE(JsonValue::Identical(*copy.Find("elements"), *std::as_const(tree).Find("elements")));

    // The kept pointers are no longer used from here on, so the tree can be closed for change and
    // its lists shared by the copy made next.
    tree.Settle();
    JsonValue next = tree;
    // Reading through a const view matters: the non-const Find would open the tree for change and
    // could end the sharing being tested.
    const auto& kept = std::as_const(tree).Find("elements")->Items();
    EXPECT_NE(kept[1].SharedList(), nullptr);
    EXPECT_EQ(std::as_const(next).Find("elements")->SharedList(), std::as_const(tree).Find("elements")->SharedList());
    // Only the path to the change may split: the elements list and its first item become the
    // copy's own, while the second item stays common to both trees.
    next.Find("elements")->Items()[0].Set("x", JsonValue::Integer(12));
    const auto& changed = std::as_const(next).Find("elements")->Items();
    EXPECT_TRUE(JsonValue::Identical(changed[1], kept[1]));  // the sibling is still shared
    EXPECT_FALSE(JsonValue::Identical(changed[0], kept[0]));
    EXPECT_EQ(JsonWriter::Compact(tree), R"({"elements":[{"x":11,"y":3},{"x":2}],"title":"u"})");
    // A key that is not there takes nothing for change.
    JsonValue probe = tree;
    EXPECT_EQ(probe.Find("missing"), nullptr);
    EXPECT_FALSE(probe.Remove("missing"));
    EXPECT_TRUE(JsonValue::Identical(probe, tree));
}

// A value moved into a new container with its list still open for change: a reference kept
// into that list changes this tree only, also after the container was copied.
TEST(JsonValue, AListMovedInWhileOpenForChangeIsNotSharedByCopies) {
    for (const bool object : {false, true}) {
        JsonValue child = JsonValue::MakeArray();
        // This reference is kept on purpose across the moves below. It stays valid because moving
        // the value hands over its list instead of copying the items.
        JsonValue::Array& items = child.Items();
        items.push_back(JsonValue::Integer(1));
        JsonValue parent;
        if (object) {
            JsonValue::Object members;
            // The child arrives with its list still open for change, and the new container has to
            // respect that. If copies of the parent shared the list, the later push of 2 would
            // turn the copy's [1] into [1,2].
            members.emplace_back(std::make_shared<const std::string>("a"), std::move(child));
            parent = JsonValue::MakeObject(std::move(members));
        } else {
            JsonValue::Array list;
            list.push_back(std::move(child));
            parent = JsonValue::MakeArray(std::move(list));
        }
        const JsonValue copy = parent;
        // Writes through the reference taken before the move. The list now belongs to the parent,
        // so the parent shows the 2 and the earlier copy does not.
        items.push_back(JsonValue::Integer(2));
        EXPECT_EQ(JsonWriter::Compact(copy), object ? R"({"a":[1]})" : "[[1]]");
        EXPECT_EQ(JsonWriter::Compact(parent), object ? R"({"a":[1,2]})" : "[[1,2]]");
        // Settled, it is shared again.
        parent.Settle();
        const JsonValue again = parent;
        EXPECT_TRUE(JsonValue::Identical(again, parent));
    }
}

// Threads copying one settled tree and changing their copies at once each get their own.
TEST(JsonValue, ThreadsChangeTheirCopiesOfOneSettledTree) {
    JsonValue tree = JsonReader::Parse(R"({"elements":[{"x":1},{"x":2},{"x":3}]})");
    // Settling comes before the threads start, so while they run the tree is only copied from.
    tree.Settle();
    const std::string text = JsonWriter::Compact(tree);
    // The vector has its full size up front and each thread writes only its own slot, so the
    // results need no lock.
    std::vector<std::string> last(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < last.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                JsonValue copy = tree;
                // Eight threads share three elements, so several change the same one at once.
                // Thread 4 picks index 4 % 3 = 1 and writes 4 there, which gives the text expected
                // at the end.
                copy.Find("elements")->Items()[t % 3].Set("x", JsonValue::Integer(int64_t(t)));
                // Settling and copying again puts the thread's private tree through the sharing
                // path too, while other threads are still splitting from the common one.
                copy.Settle();
                const JsonValue again = copy;
                last[t] = JsonWriter::Compact(again);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(JsonWriter::Compact(tree), text);
    EXPECT_EQ(last[4], R"({"elements":[{"x":1},{"x":4},{"x":3}]})");
}

// An own copy is equal to its tree at every kind of value; it shares only the strings
// longer than its limit, keys included, so its copies change no count of the tree's.
TEST(JsonValue, AnOwnCopyIsEqualAndSharesOnlyLongStrings) {
    // At 300 characters this is the one string in the document over the own-copy limit. The long
    // number below has 30 characters, so it covers number text held apart from the value.
    const std::string big(300, 'x');
    const JsonValue doc = JsonReader::Parse(
        R"({"id":"a","n":1.5,"long":12345678901234567890.123456789,"t":true,"z":null,)"
        R"("l":[],"o":{},"e":[{"id":"a","k":"text"},[1,"b"]],"img":")" + big + R"("})");
    const JsonValue own = JsonOwnCopy(doc);
    EXPECT_TRUE(own == doc);
    // The compact text also pins the order of members and the spelling of numbers.
    EXPECT_EQ(JsonWriter::Compact(own), JsonWriter::Compact(doc));
    // Members are paired by index, and the handles of their keys are compared. The keys are short,
    // so each must be a new string object.
    for (size_t i = 0; i < doc.Members().size(); ++i)
        EXPECT_NE(own.Members()[i].first, doc.Members()[i].first) << *doc.Members()[i].first;
    EXPECT_NE(own.Find("id")->SharedString(), doc.Find("id")->SharedString());
    EXPECT_NE((*own.Find("e"))[0].Find("k")->SharedString(), (*doc.Find("e"))[0].Find("k")->SharedString());
    // Over the limit, the string is shared rather than duplicated, which keeps an own copy cheap
    // when the tree holds large data.
    EXPECT_EQ(own.Find("img")->SharedString(), doc.Find("img")->SharedString());
    // A container of its own, too.
    JsonValue changed = JsonOwnCopy(doc);
    changed.Find("e")->Push(JsonValue::Integer(2));
    EXPECT_EQ(doc.Find("e")->Size(), 2u);
    EXPECT_TRUE(JsonOwnCopy(JsonValue::MakeArray()) == JsonValue::MakeArray());
}

// Of returns a reference to the calling thread's copy for a key, here 1 for a and 2 for b.
// Addresses are collected inside the threads and judged after the join, so the copies must outlive
// the threads that asked for them.
TEST(JsonValue, EachThreadGetsOneCopyOfItsOwnOfEachTree) {
    const JsonValue a = JsonReader::Parse(R"({"id":"a","e":[{"k":"text"}]})");
    const JsonValue b = JsonReader::Parse(R"({"id":"b"})");
    JsonThreadCopies<int> copies;
    constexpr int kThreads = 12;
    std::vector<const JsonValue*> first(kThreads), again(kThreads), other(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            first[size_t(t)] = &copies.Of(1, a);
            other[size_t(t)] = &copies.Of(2, b);
            // The request for key 2 came in between, so these calls also show that a second tree
            // does not push out the copy made for the first.
            for (int k = 0; k < 200; ++k) again[size_t(t)] = &copies.Of(1, a);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<const JsonValue*> distinct;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(again[size_t(t)], first[size_t(t)]) << "a thread's copy is made once";
        EXPECT_TRUE(*first[size_t(t)] == a);
        EXPECT_TRUE(*other[size_t(t)] == b);
        EXPECT_NE(first[size_t(t)]->Find("id")->SharedString(), a.Find("id")->SharedString());
        distinct.insert(first[size_t(t)]);
        distinct.insert(other[size_t(t)]);
    }
    // Twelve threads with two trees each must give 24 different addresses.
    EXPECT_EQ(distinct.size(), size_t(2 * kThreads)) << "no thread is handed another's copy";
    // A copy of the holder starts with none.
    const JsonValue* mine = &copies.Of(1, a);
    JsonThreadCopies<int> fresh = copies;
    EXPECT_NE(&fresh.Of(1, a), mine);
    // Copying the holder must not disturb the copies the original already handed out.
    EXPECT_EQ(&copies.Of(1, a), mine);
}

// The source of each assignment lives inside its target, so the part has to be secured before the
// old contents are released. The array shrinks from [[1,[2]],"x"] to [1,[2]] by copy and then to
// [2] by move; the object case does the same through a member.
TEST(JsonValue, AssigningAPartOfItselfKeepsThePart) {
    JsonValue v = JsonReader::Parse(R"([[1,[2]],"x"])");
    v = v[0];
    EXPECT_EQ(JsonWriter::Compact(v), "[1,[2]]");
    v = std::move(v[1]);
    EXPECT_EQ(JsonWriter::Compact(v), "[2]");
    JsonValue o = JsonReader::Parse(R"({"a":{"b":"c"}})");
    o = std::move(*o.Find("a"));
    EXPECT_EQ(JsonWriter::Compact(o), R"({"b":"c"})");
}

// Handles are compared for repeated keys, repeated values and the empty string. Equal characters
// in separate objects would not pass.
TEST(JsonValue, ShortStringsOfOneParseAreOneObject) {
    const JsonValue v = JsonReader::Parse(R"([{"id":"ab"},{"id":"ab"},"",""])");
    EXPECT_EQ(v[0].Members()[0].first, v[1].Members()[0].first);
    EXPECT_EQ(v[0].Find("id")->SharedString(), v[1].Find("id")->SharedString());
    EXPECT_EQ(v[2].SharedString(), v[3].SharedString());
    EXPECT_EQ(v[2].AsString(), "");
}

}  // namespace
