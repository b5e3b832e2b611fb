// Turning a value that names an object by its "cls_id" back into the registered object.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "scripting/exceptions.h"
#include "scripting/object_arg.h"
#include "scripting/object_holder.h"
#include "scripting/scriptable_class.h"

namespace {

// One writable property "label"; records every value set on it.
class Labelled : public ScriptableClass<Labelled> {
 public:
  // Registers the property by calling propsProc directly. During this constructor the call reaches
  // the override below, which fills m_properties.
  Labelled() {
    m_className = "Labelled";
    CNPVariant unused;
    propsProc(kProcRegister, "", unused);
  }

  // One function serves four operations. kProcHas tests the name argument, while kProcCall and
  // kProcSet go by m_property, which must therefore hold the property's name before they are
  // called. The result is true when the property was found and handled; kProcRegister returns
  // false although it did its work.
  bool propsProc(int operation, std::string name, CNPVariant& value) override {
    switch (operation) {
      case kProcRegister:
        m_properties.insert({"label", {{kProcCall, &Labelled::getLabel}, {kProcSet, nullptr}}});
        return false;
      case kProcHas:
        return name == "label";
      case kProcCall:
        if (m_property != "label") return false;
        getLabel(value);
        return true;
      case kProcSet:
        if (m_property != "label") return false;
        m_label = value.m_value.asString();
        // Keeps the history as well as the current value, so a test can tell one write from two
        // writes of the same text.
        sets.push_back(m_label);
        return true;
      default:
        return false;
    }
  }

  void getLabel(CNPVariant& value) { value = Json::Value(m_label); }

  std::vector<std::string> sets;

 private:
  std::string m_label = "first";
};

Json::Value parse(char const* text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// Builds a reference to an object, with optional further members. For id 7 and a "properties"
// member the result is {"cls_id":7,"properties":{...}}. The extra text must be a JSON object,
// since a key is then set on it.
Json::Value naming(std::uint32_t id, char const* extra = "{}") {
  Json::Value value = parse(extra);
  value["cls_id"] = id;
  return value;
}

}  // namespace

// Neither case is an error: the caller gets a null pointer and has to check for it.
TEST(ToObject, NullAndObjectsWithoutIdNameNoObject) {
  EXPECT_EQ(CNPVariant().toObject(), nullptr);
  EXPECT_EQ(CNPVariant(parse(R"({"cls_name":"Labelled"})")).toObject(), nullptr);
}

TEST(ToObject, OtherKindsAreConversionErrors) {
  // An array, a number, a string and a boolean cannot carry a "cls_id", so they are refused rather
  // than treated as naming nothing.
  for (char const* text : {"[1]", "5", "\"x\"", "true"}) {
    EXPECT_THROW(CNPVariant(parse(text)).toObject(), conversion_error) << text;
  }
}

TEST(ToObject, UnregisteredIdIsInvalidArguments) {
  auto* object = new Labelled;
  // The id is copied first, because removing the object destroys it.
  std::uint32_t gone = object->m_id;
  ObjectHolder::get()->remove(gone);
  try {
    CNPVariant(naming(gone)).toObject();
    // Reached when toObject returns normally; an exception of an unrelated type would leave the
    // test and fail it too.
    ADD_FAILURE() << "no error";
  } catch (invalid_args const& e) {
    EXPECT_STREQ(e.what(), "Invalid arguments");
  }
}

TEST(ToObject, RegisteredIdGivesTheObjectAndSetsItsProperties) {
  auto* object = new Labelled;
  // Resolving has a side effect: the "properties" sent along are written to the object before it
  // is returned. One entry in sets shows that this happened once.
  EXPECT_EQ(CNPVariant(naming(object->m_id, R"({"properties":{"label":"second"}})")).toObject(),
            object);
  EXPECT_EQ(object->sets, std::vector<std::string>{"second"});
  // Properties that are not an object are not applied.
  EXPECT_EQ(CNPVariant(naming(object->m_id, R"({"properties":["third"]})")).toObject(), object);
  EXPECT_EQ(object->sets, std::vector<std::string>{"second"});
  EXPECT_TRUE(ObjectHolder::get()->has(object->m_id));
  ObjectHolder::get()->remove(object->m_id);
}

// Unlike toObject, init accepts an id that is not registered. m_valid tells whether the argument
// was present, and m_object whether it led to an object, so "unknown" is valid with a null object
// while "absent" is not valid at all. Using either through a conversion throws invalid_args.
TEST(ObjectArgTest, ResolvesByNameAndByIndexWithoutErrorsForUnknownIds) {
  auto* object = new Labelled;
  Json::Value request(Json::objectValue);
  request["target"] = naming(object->m_id);
  request["unknown"] = naming(object->m_id + 1000);
  request["anonymous"] = parse(R"({"cls_name":"Labelled"})");
  Json::Value list(Json::arrayValue);
  list.append(naming(object->m_id));

  ObjectArg byName;
  byName.init(CNPVariant(request), "target");
  EXPECT_TRUE(byName.m_valid);
  EXPECT_EQ(byName.m_object, object);

  ObjectArg byIndex;
  byIndex.init(CNPVariant(list), 0);
  EXPECT_EQ(byIndex.m_object, object);

  ObjectArg unknown;
  unknown.init(CNPVariant(request), "unknown");
  EXPECT_TRUE(unknown.m_valid);
  EXPECT_EQ(unknown.m_object, nullptr);
  EXPECT_THROW((void)static_cast<Json::Value&>(unknown), invalid_args);

  ObjectArg anonymous;
  anonymous.init(CNPVariant(request), "anonymous");
  EXPECT_TRUE(anonymous.m_valid);
  EXPECT_EQ(anonymous.m_object, nullptr);

  ObjectArg missing;
  missing.init(CNPVariant(request), "absent");
  EXPECT_FALSE(missing.m_valid);
  EXPECT_THROW((void)static_cast<CNPVariant&>(missing), invalid_args);

  ObjectArg wrongKind;
  request["number"] = 3;
  // A value of the wrong kind fails already in init, not at a later conversion.
  EXPECT_THROW(wrongKind.init(CNPVariant(request), "number"), invalid_args);
  ObjectHolder::get()->remove(object->m_id);
}

TEST(ObjectArgTest, ConversionsDescribeEachArgumentsOwnObjectAsItIsNow) {
  auto* first = new Labelled;
  auto* second = new Labelled;
  Json::Value list(Json::arrayValue);
  list.append(naming(first->m_id));
  list.append(naming(second->m_id));
  ObjectArg a;
  ObjectArg b;
  a.init(CNPVariant(list), 0);
  b.init(CNPVariant(list), 1);

  // The conversion yields a full description taken from the registered object, not the short
  // reference that was passed in, which held just a "cls_id".
  Json::Value& described = a;
  EXPECT_EQ(described["cls_id"].asUInt(), first->m_id);
  EXPECT_EQ(described["properties"]["label"].asString(), "first");
  EXPECT_EQ(described["writable_properties"], parse(R"(["label"])"));
  CNPVariant& other = b;
  EXPECT_EQ(other.m_value["cls_id"].asUInt(), second->m_id);

  first->SetProperty("label", CNPVariant(Json::Value("changed")));
  // Converting again describes the object anew, so the changed label appears without another init.
  Json::Value& again = a;
  EXPECT_EQ(again["properties"]["label"].asString(), "changed");
  ObjectHolder::get()->remove(first->m_id);
  ObjectHolder::get()->remove(second->m_id);
}
