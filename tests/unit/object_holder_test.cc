/*
 * Checks the registry that owns scriptable objects: how ids are given, how objects are found, and
 * that each is destroyed exactly once. Constructing an object registers it, and remove, clear or
 * the end of the process destroys it. Small test classes record their destruction by id, so it can
 * still be checked once the object is gone. Tests that need the first ids, the end of a process or
 * a possible double free run in a separate process.
 */
#include "scripting/object_holder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "adapters/network_adapter.h"
#include "adapters/root_scriptable_object.h"
#include "scripting/scriptable_class.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::ChildOptions;
using vantrel::unit::note;
using vantrel::unit::runInChild;

// Counts its destructions by id.
class Counted : public ScriptableClass<Counted> {
 public:
  Counted() { m_className = "Counted"; }
  // m_id belongs to the base, which is destroyed after this body, so it is still readable here.
  ~Counted() override { ++destructions()[m_id]; }

  static std::map<std::uint32_t, int>& destructions() {
    static std::map<std::uint32_t, int> counts;
    return counts;
  }
};

// operator[] inserts a missing id with the value 0, so an object not yet destroyed counts as 0.
int destroyed(std::uint32_t id) { return Counted::destructions()[id]; }

// Facts about a fresh process run in a re-executed copy of this binary, which begins with an
// id counter of 0 whatever tests ran before in this process.
class FreshProcessDeathTest : public ::testing::Test {
 protected:
  // GoogleTest restores its flags after each test, so the style does not carry over to other
  // suites.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FreshProcessDeathTest, FirstTwoObjectsGetIdsZeroAndOneWhateverTheirClasses) {
  EXPECT_EXIT(
      {
        ScriptableClassBase* first = new Counted;
        ScriptableClassBase* second = new RootScriptableObject;
        std::fprintf(stderr, "ids %u %u\n", first->m_id, second->m_id);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^ids 0 1\n$");
}

// Writes one line to standard error for each object the registry still holds at process end.
class ExitWitness : public ScriptableClass<ExitWitness> {
 public:
  ~ExitWitness() override {
    char line[32];
    // The longest line, with a ten-digit id, has 21 characters and fits the 32-byte buffer along
    // with its terminator.
    int n = std::snprintf(line, sizeof line, "destroyed %u\n", m_id);
    if (write(STDERR_FILENO, line, static_cast<std::size_t>(n)) < 0) std::abort();
  }
};

// Removing id 1 prints its line first. Ids 0 and 2 follow at exit in either order, and because the
// pattern is anchored at both ends, a second line for any object would fail the match.
TEST_F(FreshProcessDeathTest, ProcessEndDestroysEveryRegisteredObjectOnce) {
  EXPECT_EXIT(
      {
        new ExitWitness;
        new ExitWitness;
        new ExitWitness;
        remove_object(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^destroyed 1\n(destroyed 0\ndestroyed 2\n|destroyed 2\ndestroyed 0\n)$");
}

TEST(ObjectHolderTest, IdsFollowConstructionAcrossClassesAndAreNeverReused) {
  ScriptableClassBase* counted = new Counted;
  ScriptableClassBase* root = new RootScriptableObject;
  ScriptableClassBase* adapter = new NetworkAdapter;
  // Earlier tests may have used up ids, so the expectations are relative: the next two objects get
  // first + 1 and first + 2.
  std::uint32_t const first = counted->m_id;
  EXPECT_EQ(root->m_id, first + 1);
  EXPECT_EQ(adapter->m_id, first + 2);

  ObjectHolder* registry = ObjectHolder::get();
  EXPECT_EQ(ObjectHolder::get(), registry);
  registry->remove(first);
  EXPECT_EQ(destroyed(first), 1);
  // Removing the first object does not free its id: the new one gets first + 3.
  ScriptableClassBase* next = new Counted;
  EXPECT_EQ(next->m_id, first + 3);
  EXPECT_FALSE(registry->has(first));
  EXPECT_EQ(registry->get_object(next->m_id), next);
  EXPECT_EQ(registry->get_object(root->m_id), root);
  EXPECT_EQ(get_object(adapter->m_id), adapter);

  for (std::uint32_t id : {root->m_id, adapter->m_id, next->m_id}) remove_object(id);
}

TEST(ObjectHolderTest, AnIdNeverGivenFindsNothingAndRemovesNothing) {
  Counted* kept = new Counted;
  std::uint32_t const id = kept->m_id;
  // Ids are given in rising order one at a time, so one 1000 ahead of the newest has not been
  // given yet.
  std::uint32_t const unknown = id + 1000;
  ObjectHolder* registry = ObjectHolder::get();

  EXPECT_EQ(registry->get_object(unknown), nullptr);
  EXPECT_EQ(get_object(unknown), nullptr);
  EXPECT_FALSE(registry->has(unknown));
  registry->remove(unknown);
  remove_object(unknown);
  EXPECT_TRUE(registry->has(id));
  EXPECT_EQ(registry->get_object(id), kept);
  EXPECT_EQ(destroyed(id), 0);

  registry->remove(id);
}

TEST(ObjectHolderTest, RemovingTwiceDestroysOnce) {
  // Keeps just the id, because the pointer would dangle after the first removal.
  std::uint32_t const id = (new Counted)->m_id;
  ObjectHolder::get()->remove(id);
  ObjectHolder::get()->remove(id);
  remove_object(id);
  EXPECT_EQ(destroyed(id), 1);
  EXPECT_FALSE(ObjectHolder::get()->has(id));
}

TEST(ObjectHolderTest, ClearDestroysEveryObjectExactlyOnce) {
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back((new Counted)->m_id);
  // clear() also destroys objects that other tests may have left registered, so the count drops by
  // at least the three made here, not by exactly three.
  std::intptr_t const live = ScriptableClassBase::m_refCount;

  ObjectHolder::get()->clear();
  for (std::uint32_t id : ids) {
    EXPECT_EQ(destroyed(id), 1) << "id " << id;
    EXPECT_FALSE(ObjectHolder::get()->has(id));
  }
  EXPECT_LE(ScriptableClassBase::m_refCount, live - 3);
  // Clearing an empty registry must be harmless, so the destruction counts stay at 1.
  ObjectHolder::get()->clear();
  for (std::uint32_t id : ids) EXPECT_EQ(destroyed(id), 1) << "id " << id;
}

// Registering an object the registry holds already must neither free it nor give it a second
// owner. Run in a child: a second owner frees the object twice.
TEST(ObjectHolderTest, RegisterObjectGivesTheNextIdAndKeepsTheOneOwner) {
  auto run = runInChild(
      [] {
        Counted* object = new Counted;
        std::uint32_t const id = object->m_id;
        // The returned number is the id the next object will get, not the id of the object passed
        // in. The call uses up no id, so the difference noted below is 0.
        int const next = register_object(object);
        note("destroyed by register_object: " + std::to_string(destroyed(id)));
        note(std::string("still registered: ") + (get_object(id) == object ? "yes" : "no"));
        Counted* later = new Counted;
        note("next object's id - returned id: " +
             std::to_string(static_cast<long long>(later->m_id) - next));
        remove_object(id);
        note("destroyed by remove: " + std::to_string(destroyed(id)));
      },
      ChildOptions{false, false});
  EXPECT_TRUE(run.exitedCleanly()) << run;
  EXPECT_EQ(run.notes, (std::vector<std::string>{
                           "destroyed by register_object: 0",
                           "still registered: yes",
                           "next object's id - returned id: 0",
                           "destroyed by remove: 1",
                       }))
      << run;
}

// Shows that members already built are destroyed when the constructor body throws.
struct Tracker {
  ~Tracker() { ++destructions; }
  static inline int destructions = 0;
};

// Its constructor fails after the base has registered it.
class Doomed : public ScriptableClass<Doomed> {
 public:
  Doomed() {
    // Saved in a static because the object no longer exists once the exception has left the
    // constructor.
    s_id = m_id;
    m_className = "Doomed";
    throw std::runtime_error("half built");
  }
  // When the constructor throws, the language frees the memory through the matching operator
  // delete. A second delete by the registry would go through the same function and raise s_frees
  // to 2.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* memory) {
    ++s_frees;
    ::operator delete(memory);
  }

  static inline std::uint32_t s_id = 0;
  static inline int s_frees = 0;

 private:
  Tracker m_tracker;
};

TEST(ObjectHolderTest, ObjectWhoseConstructorThrowsLeavesNoEntryAndIsFreedOnce) {
  std::intptr_t const live = ScriptableClassBase::m_refCount;
  EXPECT_THROW(new Doomed, std::runtime_error);
  std::uint32_t const id = Doomed::s_id;

  // The entry has to go while the base is being torn down, or the registry would be left with a
  // pointer to freed memory.
  EXPECT_FALSE(ObjectHolder::get()->has(id));
  EXPECT_EQ(ObjectHolder::get()->get_object(id), nullptr);
  EXPECT_EQ(Doomed::s_frees, 1);
  EXPECT_EQ(Tracker::destructions, 1);
  EXPECT_EQ(ScriptableClassBase::m_refCount, live);

  Counted* next = new Counted;
  EXPECT_EQ(next->m_id, id + 1) << "the failed object's id is used up";
  // If an entry for the failed object had survived, clearing would free it again and s_frees would
  // no longer be 1.
  ObjectHolder::get()->clear();
  EXPECT_EQ(Doomed::s_frees, 1);
}

}  // namespace
