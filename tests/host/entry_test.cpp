// The module as a host finds it: entry, factory, descriptor.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

namespace kest::test {
namespace {

class EntryTest : public ::testing::Test {
protected:
  // Declared before the host, so it is destroyed after it.
  PluginModule mModule{KestModulePath()};
  TestHost mHost;

  // A fatal failure here keeps the test body from running, so the cases use the entry without
  // checking it again.
  void SetUp() override { ASSERT_TRUE(mModule.Loaded()) << mModule.Error(); }
};

// The numbers are written out instead of taken from the CLAP headers, so building against other
// headers shows up here.
TEST_F(EntryTest, EntryDeclaresClapVersion) {
  const clap_plugin_entry* entry = mModule.Entry();
  EXPECT_EQ(entry->clap_version.major, 1u);
  EXPECT_EQ(entry->clap_version.minor, 2u);
  EXPECT_EQ(entry->clap_version.revision, 10u);
}

TEST_F(EntryTest, FactoryOnlyForPluginFactoryId) {
  const void* factory = mModule.Entry()->get_factory("clap.plugin-factory");
  ASSERT_NE(factory, nullptr);
  // The same address, not just an equal table: the entry hands out the exported symbol itself.
  EXPECT_EQ(factory, mModule.Symbol("clap_factory"));
  for (const char* other :
       {"clap.preset-discovery-factory/2", "clap.plugin-factory.draft", "CLAP.PLUGIN-FACTORY", ""})
    EXPECT_EQ(mModule.Entry()->get_factory(other), nullptr) << other;
}

TEST_F(EntryTest, OnePluginWithItsDescriptor) {
  const clap_plugin_factory* factory = mModule.Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->get_plugin_count(factory), 1u);
  // The count is 1, so index 1 is the first one past the end.
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);

  const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_EQ(d->clap_version.minor, 2u);
  EXPECT_EQ(d->clap_version.revision, 10u);
  EXPECT_STREQ(d->id, "org.Quillfen.Kest");
  EXPECT_STREQ(d->name, "Kest");
  EXPECT_STREQ(d->vendor, "Quillfen");
  EXPECT_STREQ(d->url, "");
  EXPECT_STREQ(d->manual_url, "");
  EXPECT_STREQ(d->support_url, "");
  EXPECT_STREQ(d->version, "1.0.5");
  EXPECT_STREQ(d->description, "Kest clipper and stereo-linked sample-peak limiter");

  std::vector<std::string> features;
  // The list has no length; a null pointer ends it. Comparing whole vectors below also fixes the
  // order.
  for (const char* const* f = d->features; *f; ++f)
    features.emplace_back(*f);
  EXPECT_EQ(features,
            (std::vector<std::string>{"audio-effect", "limiter", "distortion", "stereo", "mono"}));
}

// If a second init appended the features to the same list again, the count would be 10 instead of
// 5.
TEST_F(EntryTest, SecondInitGivesAnIdenticalDescriptor) {
  const clap_plugin_factory* factory = mModule.Factory();
  ASSERT_TRUE(mModule.Entry()->init(KestModulePath().c_str()));
  const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "org.Quillfen.Kest");
  int count = 0;
  while (d->features[count])
    ++count;
  EXPECT_EQ(count, 5);
  EXPECT_STREQ(d->features[4], "mono");
  // Pairs the init above and leaves the module's own one open.
  mModule.Entry()->deinit();
}

// Init and deinit are counted: the descriptor lives from the first init to
// the last deinit, and instances keep pointing at it.
TEST_F(EntryTest, NestedInitKeepsTheDescriptorUntilTheLastDeinit) {
  const clap_plugin_entry* entry = mModule.Entry();
  const clap_plugin_factory* factory = mModule.Factory();
  const clap_plugin* plugin = mModule.Create(mHost);
  ASSERT_NE(plugin, nullptr);
  // Kept to compare addresses later: a rebuilt descriptor with equal text would not do, because
  // the live instance points at this one.
  const clap_plugin_descriptor* first = factory->get_plugin_descriptor(factory, 0);

  ASSERT_TRUE(entry->init(KestModulePath().c_str()));
  entry->deinit(); // the module's own init is still open
  // Fatal checks, because the lines after them read strings through this pointer.
  ASSERT_EQ(factory->get_plugin_descriptor(factory, 0), first);
  ASSERT_EQ(plugin->desc, first);
  EXPECT_STREQ(plugin->desc->id, "org.Quillfen.Kest");
  EXPECT_STREQ(plugin->desc->version, "1.0.5");
  EXPECT_STREQ(plugin->desc->features[4], "mono");
  // Has to go before the last deinit, while the descriptor it points at still exists.
  plugin->destroy(plugin);

  // The last deinit releases it; a later init builds it again.
  entry->deinit();
  // The factory pointer taken earlier is still called after the last deinit; it answers null
  // instead of handing out a released descriptor.
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, mHost.Host(), "org.Quillfen.Kest"), nullptr);
  entry->deinit(); // one too many: ignored
  // The count goes 1, 0, stays 0 at the extra deinit, then 1 here. Had the extra call taken it to
  // -1, this init would only reach 0 and no descriptor would be built.
  ASSERT_TRUE(entry->init(KestModulePath().c_str()));
  const clap_plugin_descriptor* again = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->id, "org.Quillfen.Kest");
  const clap_plugin* later = mModule.Create(mHost);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->desc, again);
  later->destroy(later);
}

TEST_F(EntryTest, CreatePluginOnlyForExactId) {
  const clap_plugin_factory* factory = mModule.Factory();
  // Near misses in case and a trailing space: the id is compared exactly.
  for (const char* id : {"org.quillfen.kest", "ORG.QUILLFEN.KEST", "org.Quillfen.Kest ", ""})
    EXPECT_EQ(factory->create_plugin(factory, mHost.Host(), id), nullptr) << id;

  const clap_plugin* a = factory->create_plugin(factory, mHost.Host(), "org.Quillfen.Kest");
  const clap_plugin* b = factory->create_plugin(factory, mHost.Host(), "org.Quillfen.Kest");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Instances are separate, but they share the factory's one descriptor.
  EXPECT_EQ(a->desc, factory->get_plugin_descriptor(factory, 0));
  EXPECT_TRUE(a->init(a));
  a->destroy(a);
  b->destroy(b); // destroy without init is allowed too
}

TEST_F(EntryTest, OnlyClapExtensionsThePluginOffers) {
  const clap_plugin* plugin = mModule.Create(mHost);
  ASSERT_NE(plugin, nullptr);
  for (const char* id : {"clap.params", "clap.audio-ports", "clap.audio-ports-config", "clap.state",
                         "clap.latency", "clap.tail", "clap.render", "clap.gui"})
    EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
  // Some of these are drafts or versioned ids. The timer and fd extensions are in neither list, so
  // this case says nothing about them.
  for (const char* id :
       {"clap.note-ports", "clap.thread-pool", "clap.state-context/2", "clap.preset-load",
        "clap.track-info", "clap.audio-ports-activation/draft-2", "clap.param-indication",
        "clap.remote-controls", "clap.note-name", "clap.voice-info", "clap.context-menu",
        "clap.surround/4", "nope"})
    EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
  plugin->destroy(plugin);
}

} // namespace
} // namespace kest::test
