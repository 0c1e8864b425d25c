// Loads the built LV2 bundle with lilv, as an LV2 host does, and plays impulses through it:
// parameters go in as patch:Set messages on the control atom port, audio through the audio ports.
// The patch:Set messages the plug-in writes on its control output are read back, and state is saved
// and restored through the LV2 state interface, as a host does with a session.

#include "host/StageGeometry.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef QUENDA_LV2_BUNDLE
#error "QUENDA_LV2_BUNDLE must name the built Quenda.lv2 directory"
#endif

namespace
{
constexpr const char* pluginUri = "https://quenda.audio/plugins/quenda";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::size_t atomBufferBytes = 64 * 1024;

/** The host's URID table: map and unmap over one list of strings. */
class UridTable
{
public:
    LV2_URID map(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(uris.size());
        ids.emplace(uris.back(), id);
        return id;
    }

    const char* unmap(LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature {this, [](LV2_URID_Map_Handle handle, const char* uri)
                             { return static_cast<UridTable*>(handle)->map(uri); }};
    LV2_URID_Unmap unmapFeature {this, [](LV2_URID_Unmap_Handle handle, LV2_URID id)
                                 { return static_cast<UridTable*>(handle)->unmap(id); }};

private:
    std::vector<std::string> uris;
    std::map<std::string, LV2_URID> ids;
};

/** An atom buffer with the alignment the atom functions expect. */
struct AtomBuffer
{
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t>(atomBufferBytes / sizeof(std::uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
};

/** The bundle loaded into a lilv world, with the plug-in found by its URI. */
class Bundle
{
public:
    Bundle()
    {
        world = lilv_world_new();
        LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, QUENDA_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);

        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }

    ~Bundle()
    {
        nodes.clear();
        lilv_world_free(world);
    }

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    LilvNode* node(const char* uri)
    {
        return nodes.emplace_back(lilv_new_uri(world, uri), &lilv_node_free).get();
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

private:
    std::vector<std::unique_ptr<LilvNode, void (*)(LilvNode*)>> nodes;
};

/** One running instance with every port connected to host buffers. */
class Host
{
public:
    explicit Host(Bundle& bundleToUse)
        : bundle(bundleToUse)
    {
        const auto intType = urids.map(LV2_ATOM__Int);
        options = {
            LV2_Options_Option {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength),
                                sizeof(int32_t), intType, &minBlock},
            LV2_Options_Option {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                                sizeof(int32_t), intType, &maxBlock},
            LV2_Options_Option {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength),
                                sizeof(int32_t), intType, &maxBlock},
            LV2_Options_Option {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };

        featureList = {{LV2_URID__map, &urids.mapFeature},
                       {LV2_URID__unmap, &urids.unmapFeature},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        for (auto& feature : featureList)
            features.push_back(&feature);
        features.push_back(nullptr);

        lv2_atom_forge_init(&forge, &urids.mapFeature);
        pluginUrid = urids.map(pluginUri);

        instance = lilv_plugin_instantiate(bundle.plugin, sampleRate, features.data());
        if (instance != nullptr)
            connectPorts();
    }

    ~Host()
    {
        if (instance == nullptr)
            return;
        if (active)
            lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool ok() const { return instance != nullptr && portsConnected; }

    const std::vector<const LV2_Feature*>& providedFeatures() const { return features; }

    void activate()
    {
        lilv_instance_activate(instance);
        active = true;
    }

    /** Queues a parameter change for the next run, as a patch:Set on the control input. */
    void setParameter(const std::string& id, float value) { pending.emplace_back(id, value); }

    /** Runs one block of silence, enough for the plug-in to write what it has queued for the host. */
    void runBlock()
    {
        const std::vector<float> silence(blockSize, 0.0f);
        run(silence, silence);
    }

    /** Runs a block of silence every couple of milliseconds, as a host's audio thread does, until
        the plug-in has written at least the given number of patch:Set messages or the time is up. */
    void runUntilParameterMessages(std::size_t count, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (received.size() < count && std::chrono::steady_clock::now() < end)
        {
            runBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    /** Runs a block of silence every couple of milliseconds for the given time. */
    void runFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            runBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    /** The patch:Set messages the plug-in has written on its control output since the last call,
        in order, as (parameter identifier, value); the list is emptied. */
    std::vector<std::pair<std::string, float>> takeParameterMessages() { return std::exchange(received, {}); }

    /** Saves the instance's state through the LV2 state interface and serialises it to text, as a
        host writes it into a session. Empty when the plug-in saved nothing. */
    std::string saveState()
    {
        LilvState* state = lilv_state_new_from_instance(
            bundle.plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        if (state == nullptr)
            return {};
        char* text = lilv_state_to_string(bundle.world, &urids.mapFeature, &urids.unmapFeature, state,
                                          "urn:quenda:test-state", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free(text);
        lilv_state_free(state);
        return result;
    }

    /** Reads a state saved by saveState back from its text and restores it into this instance
        through the LV2 state interface. False when the text does not parse. */
    bool restoreState(const std::string& text)
    {
        LilvState* state = lilv_state_new_from_string(bundle.world, &urids.mapFeature, text.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore(state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                           features.data());
        lilv_state_free(state);
        return true;
    }

    /** Runs the plug-in over the given stereo input, block by block, and returns its stereo output. */
    std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& inL,
                                                          const std::vector<float>& inR)
    {
        const auto length = inL.size();
        std::vector<float> outL(length), outR(length);

        for (std::size_t position = 0; position < length; position += blockSize)
        {
            const auto n = std::min<std::size_t>(blockSize, length - position);
            std::copy_n(inL.begin() + static_cast<long>(position), n, audioIn[0].begin());
            std::copy_n(inR.begin() + static_cast<long>(position), n, audioIn[1].begin());

            writeControlInput();
            prepareControlOutput();
            lilv_instance_run(instance, static_cast<uint32_t>(n));
            readControlOutput();

            std::copy_n(audioOut[0].begin(), n, outL.begin() + static_cast<long>(position));
            std::copy_n(audioOut[1].begin(), n, outR.begin() + static_cast<long>(position));
        }
        return {std::move(outL), std::move(outR)};
    }

private:
    void connectPorts()
    {
        auto* audioClass = bundle.node(LV2_CORE__AudioPort);
        auto* atomClass = bundle.node(LV2_ATOM__AtomPort);
        auto* controlClass = bundle.node(LV2_CORE__ControlPort);
        auto* inputClass = bundle.node(LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports(bundle.plugin);
        controls.resize(numPorts, 0.0f);
        int audioInputs = 0, audioOutputs = 0;
        portsConnected = true;

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index(bundle.plugin, index);
            const bool input = lilv_port_is_a(bundle.plugin, port, inputClass);

            if (lilv_port_is_a(bundle.plugin, port, audioClass))
            {
                auto& buffers = input ? audioIn : audioOut;
                auto& count = input ? audioInputs : audioOutputs;
                if (count >= 2)
                {
                    portsConnected = false;
                    continue;
                }
                lilv_instance_connect_port(instance, index,
                                           buffers[static_cast<std::size_t>(count++)].data());
            }
            else if (lilv_port_is_a(bundle.plugin, port, atomClass))
            {
                lilv_instance_connect_port(instance, index, input ? atomIn.sequence() : atomOut.sequence());
            }
            else if (lilv_port_is_a(bundle.plugin, port, controlClass))
            {
                // Control ports start at their defaults: enabled on, free-wheeling off.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(bundle.plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                    controls[index] = lilv_node_as_float(defaultValue);
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
            else
            {
                portsConnected = false;
            }
        }
        portsConnected = portsConnected && audioInputs == 2 && audioOutputs == 2;
    }

    void writeControlInput()
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.storage.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);

        for (const auto& [id, value] : pending)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object(&forge, &objectFrame, 0, urids.map(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__subject));
            lv2_atom_forge_urid(&forge, pluginUrid);
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, urids.map((std::string(pluginUri) + ":" + id).c_str()));
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
            lv2_atom_forge_float(&forge, value);
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
        pending.clear();
    }

    void prepareControlOutput()
    {
        // The plug-in may write up to the capacity given in the atom header.
        auto* sequence = atomOut.sequence();
        sequence->atom.type = urids.map(LV2_ATOM__Chunk);
        sequence->atom.size = static_cast<uint32_t>(atomBufferBytes - sizeof(LV2_Atom));
    }

    /** Collects the plug-in's patch:Set messages about its own parameters from the control output. */
    void readControlOutput()
    {
        const auto* sequence = atomOut.sequence();
        if (sequence->atom.type != urids.map(LV2_ATOM__Sequence))
            return;

        const std::string prefix = std::string(pluginUri) + ":";
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            if (event->body.type != urids.map(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != urids.map(LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &property,
                                urids.map(LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != urids.map(LV2_ATOM__URID)
                || value->type != urids.map(LV2_ATOM__Float))
            {
                received.emplace_back("(malformed patch:Set)", 0.0f);
                continue;
            }

            const char* uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            const std::string name = uri != nullptr ? uri : "";
            const auto id = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
            received.emplace_back(id, reinterpret_cast<const LV2_Atom_Float*>(value)->body);
        }
    }

    Bundle& bundle;
    UridTable urids;
    int32_t minBlock = 1;
    int32_t maxBlock = blockSize;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;
    bool portsConnected = false;
    bool active = false;

    std::array<std::vector<float>, 2> audioIn {std::vector<float>(blockSize), std::vector<float>(blockSize)};
    std::array<std::vector<float>, 2> audioOut {std::vector<float>(blockSize), std::vector<float>(blockSize)};
    std::vector<float> controls;
    AtomBuffer atomIn, atomOut;
    LV2_Atom_Forge forge {};
    LV2_URID pluginUrid = 0;
    std::vector<std::pair<std::string, float>> pending;
    std::vector<std::pair<std::string, float>> received;
};

double energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const auto s : samples)
        sum += static_cast<double>(s) * s;
    return sum;
}

class Lv2Host : public ::testing::Test
{
protected:
    Bundle bundle;
};

TEST_F(Lv2Host, FindsThePluginInTheBundle)
{
    ASSERT_NE(bundle.plugin, nullptr) << "no " << pluginUri << " in " << QUENDA_LV2_BUNDLE;

    LilvNode* name = lilv_plugin_get_name(bundle.plugin);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name), "Quenda");
    lilv_node_free(name);
}

TEST_F(Lv2Host, ProvidesEveryRequiredFeature)
{
    ASSERT_NE(bundle.plugin, nullptr);
    Host host(bundle);

    LilvNodes* required = lilv_plugin_get_required_features(bundle.plugin);
    LILV_FOREACH(nodes, i, required)
    {
        const std::string uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        const auto& provided = host.providedFeatures();
        const bool found = std::any_of(provided.begin(), provided.end(),
                                       [&](const LV2_Feature* f) { return f != nullptr && uri == f->URI; });
        EXPECT_TRUE(found) << "the plug-in requires " << uri;
    }
    lilv_nodes_free(required);
    EXPECT_TRUE(host.ok());
}

/** One placement played through the plug-in: parameters set and settled, then a unit impulse. */
struct ImpulseRun
{
    std::vector<float> left, right;
};

ImpulseRun playImpulse(Bundle& bundle, double x, double depth)
{
    Host host(bundle);
    if (! host.ok())
        return {};
    host.activate();

    host.setParameter("x", static_cast<float>(x));
    host.setParameter("depth", static_cast<float>(depth));
    host.setParameter("wet", 0.0f);

    // A second of silence lets the parameters glide to their new values.
    const std::vector<float> silence(static_cast<std::size_t>(sampleRate), 0.0f);
    const auto settled = host.run(silence, silence);
    if (energy(settled.first) + energy(settled.second) != 0.0)
        return {};

    std::vector<float> impulse(static_cast<std::size_t>(sampleRate / 4), 0.0f);
    impulse[0] = 1.0f;
    auto [left, right] = host.run(impulse, impulse);
    return {std::move(left), std::move(right)};
}

TEST_F(Lv2Host, TrackOnTheLeftIsLouderOnTheLeft)
{
    ASSERT_NE(bundle.plugin, nullptr);
    const auto result = playImpulse(bundle, -1.0, 0.22);
    ASSERT_FALSE(result.left.empty()) << "the plug-in did not run cleanly";

    EXPECT_GT(energy(result.left), 100.0 * energy(result.right))
        << "expected at least 20 dB more on the left";
}

TEST_F(Lv2Host, TrackOnTheRightIsLouderOnTheRight)
{
    ASSERT_NE(bundle.plugin, nullptr);
    const auto result = playImpulse(bundle, 1.0, 0.22);
    ASSERT_FALSE(result.left.empty()) << "the plug-in did not run cleanly";

    EXPECT_GT(energy(result.right), 100.0 * energy(result.left))
        << "expected at least 20 dB more on the right";
}

TEST_F(Lv2Host, DirectSoundArrivesAfterTheTravelTimeToEachCapsule)
{
    ASSERT_NE(bundle.plugin, nullptr);
    quenda::testing::Placement placement;
    placement.x = -1.0;
    const auto result = playImpulse(bundle, placement.x, placement.depth);
    ASSERT_FALSE(result.left.empty()) << "the plug-in did not run cleanly";

    const auto length = static_cast<long>(result.left.size());
    const double travelLeft = quenda::testing::travelSamples(placement, -1, sampleRate);
    const double travelRight = quenda::testing::travelSamples(placement, +1, sampleRate);

    // About 1160 samples (8.29 m) to the near capsule and 1413 samples (10.10 m) to the far one.
    const auto firstLeft = quenda::testing::firstNonZero(result.left.data(), length);
    EXPECT_TRUE(quenda::testing::arrivesAt(firstLeft, travelLeft))
        << "left output starts at sample " << firstLeft << ", travel time " << travelLeft << " samples";

    // The far side carries none of a hard-left source's direct sound (its pan gain is 0), and
    // nothing at all before the travel time to its capsule.
    const auto firstRight = quenda::testing::firstNonZero(result.right.data(), length);
    EXPECT_TRUE(quenda::testing::silentBefore(firstRight, travelRight))
        << "right output starts at sample " << firstRight << ", travel time " << travelRight << " samples";

    // And after the arrival the direct sound is there, not a trickle that starts later.
    const auto peak = std::max_element(result.left.begin(), result.left.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::distance(result.left.begin(), peak), static_cast<long>(travelLeft) + 2);
    EXPECT_GT(std::abs(*peak), 0.1f);
}

/** One host parameter as the plug-in documents it: identifier, range and default. */
struct ParameterDefault
{
    const char* id;
    float minimum;
    float maximum;
    float defaultValue;
};

/** The 38 parameters with the ranges and defaults of the parameter table, in index order. */
// clang-format off
constexpr std::array<ParameterDefault, 38> parameterDefaults {{
    {"x", -1.0f, 1.0f, -0.65f},         {"depth", 0.0f, 1.0f, 0.22f},
    {"width", 0.0f, 1.0f, 0.65f},       {"wet", 0.0f, 1.0f, 0.35f},
    {"decay", 0.3f, 8.0f, 2.2f},        {"damping", 0.0f, 1.0f, 0.55f},
    {"size", 0.6f, 1.8f, 1.0f},         {"gain", -24.0f, 12.0f, 0.0f},
    {"height", 0.0f, 12.0f, 1.2f},      {"yaw", -180.0f, 180.0f, 0.0f},
    {"pitch", -90.0f, 90.0f, 0.0f},     {"roll", -180.0f, 180.0f, 0.0f},
    {"profile", 0.0f, 4.0f, 0.0f},      {"autoaim", 0.0f, 1.0f, 1.0f},
    {"air", 0.0f, 1.0f, 1.0f},          {"distance", 0.0f, 1.0f, 1.0f},
    {"directivity", 0.0f, 1.0f, 1.0f},  {"invertWet", 0.0f, 1.0f, 0.0f},
    {"mute", 0.0f, 1.0f, 0.0f},         {"solo", 0.0f, 1.0f, 0.0f},
    {"bypass", 0.0f, 1.0f, 0.0f},       {"hidden", 0.0f, 1.0f, 0.0f},
    {"group", 1.0f, 16.0f, 1.0f},       {"micX", -15.0f, 15.0f, 0.0f},
    {"micY", -10.0f, 20.0f, 0.0f},      {"micZ", 0.1f, 12.0f, 1.5f},
    {"predelay", 0.0f, 250.0f, 0.0f},   {"globalWet", -0.5f, 0.5f, 0.0f},
    {"mode", 0.0f, 2.0f, 0.0f},         {"wetLow", -12.0f, 12.0f, 0.0f},
    {"wetHigh", -12.0f, 12.0f, 0.0f},   {"micYaw", -180.0f, 180.0f, 0.0f},
    {"groupLink", 0.0f, 1.0f, 0.0f},    {"useIR", 0.0f, 1.0f, 0.0f},
    {"hoaStereo", 0.0f, 1.0f, 0.0f},    {"maxRE", 0.0f, 1.0f, 1.0f},
    {"lfeGain", -60.0f, 0.0f, -60.0f},  {"fieldYaw", -180.0f, 180.0f, 0.0f},
}};
// clang-format on

using Values = std::map<std::string, float>;

Values defaultValues()
{
    Values values;
    for (const auto& row : parameterDefaults)
        values[row.id] = row.defaultValue;
    return values;
}

/** Checks that every message names a parameter of the plug-in and carries its expected value. The
    value travels normalised through the parameter's range and back, so it may differ from the
    expected one by a few float steps of the range. */
void expectValues(const std::vector<std::pair<std::string, float>>& messages, const Values& expected)
{
    for (const auto& [id, value] : messages)
    {
        const auto row = std::find_if(parameterDefaults.begin(), parameterDefaults.end(),
                                      [&, name = id](const ParameterDefault& p) { return name == p.id; });
        if (row == parameterDefaults.end())
        {
            ADD_FAILURE() << "patch:Set for " << id << ", which is no parameter of the plug-in";
            continue;
        }
        EXPECT_NEAR(value, expected.at(id), 1.0e-6f * (row->maximum - row->minimum)) << id;
    }
}

/** Checks that the messages name every parameter exactly once and carry the expected values. */
void expectOneMessagePerParameter(const std::vector<std::pair<std::string, float>>& messages,
                                  const Values& expected)
{
    expectValues(messages, expected);
    std::map<std::string, int> count;
    for (const auto& message : messages)
        ++count[message.first];
    for (const auto& row : parameterDefaults)
        EXPECT_EQ(count[row.id], 1) << "patch:Set messages for " << row.id;
}

TEST_F(Lv2Host, DeclaresTheParametersTheTestsExpect)
{
    ASSERT_NE(bundle.plugin, nullptr);
    // The host learns the parameters from the bundle: one writable property per table row.
    LilvNode* writable = bundle.node(LV2_PATCH__writable);
    LilvNodes* properties = lilv_plugin_get_value(bundle.plugin, writable);
    std::vector<std::string> declared;
    LILV_FOREACH(nodes, i, properties)
    {
        declared.emplace_back(lilv_node_as_uri(lilv_nodes_get(properties, i)));
    }
    lilv_nodes_free(properties);

    std::vector<std::string> expected;
    for (const auto& row : parameterDefaults)
        expected.push_back(std::string(pluginUri) + ":" + row.id);
    std::sort(declared.begin(), declared.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(declared, expected);
}

// The plug-in sends its values from the message thread once the host has started the second
// block, so they come within a few blocks; the tests give them plenty of time.
constexpr std::chrono::milliseconds patience {3000};
// Long enough for the plug-in to have sent anything it was going to send.
constexpr std::chrono::milliseconds quietPeriod {300};

TEST_F(Lv2Host, NewInstanceSendsEveryParameterWithItsDefaultOnce)
{
    ASSERT_NE(bundle.plugin, nullptr);
    Host host(bundle);
    ASSERT_TRUE(host.ok());
    host.activate();

    // Not in the first run, which a host may make on scratch buffers and throw away.
    host.runBlock();
    EXPECT_TRUE(host.takeParameterMessages().empty());

    // A host keeps its own copy of the values; it learns the defaults from a later run.
    host.runUntilParameterMessages(parameterDefaults.size(), patience);
    expectOneMessagePerParameter(host.takeParameterMessages(), defaultValues());

    // Once only: later blocks are quiet until something changes.
    host.runFor(quietPeriod);
    EXPECT_TRUE(host.takeParameterMessages().empty());
}

/** Where a saved state is restored: into a fresh instance, as a host reopening a session does, or
    back into the instance that saved it after its values have moved on. */
struct RestoreCase
{
    const char* name;
    bool freshInstance;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2StateRestore : public ::testing::TestWithParam<RestoreCase>
{
protected:
    Bundle bundle;
};

TEST_P(Lv2StateRestore, SendsEveryRestoredValue)
{
    ASSERT_NE(bundle.plugin, nullptr);
    auto saving = std::make_unique<Host>(bundle);
    ASSERT_TRUE(saving->ok());
    saving->activate();

    // Values away from the defaults, each legal for its range and step.
    const Values changed {{"x", 0.3f}, {"group", 5.0f}, {"lfeGain", -12.0f}, {"mute", 1.0f}, {"decay", 4.5f}};
    auto expected = defaultValues();
    for (const auto& [id, value] : changed)
    {
        saving->setParameter(id, value);
        expected[id] = value;
    }
    saving->runUntilParameterMessages(parameterDefaults.size(), patience);
    const auto state = saving->saveState();
    ASSERT_FALSE(state.empty()) << "the plug-in saved no state";

    std::unique_ptr<Host> fresh;
    Host* restoring = saving.get();
    if (GetParam().freshInstance)
    {
        fresh = std::make_unique<Host>(bundle);
        ASSERT_TRUE(fresh->ok());
        fresh->activate();
        fresh->runUntilParameterMessages(parameterDefaults.size(), patience);
        restoring = fresh.get();
    }
    else
    {
        // Move the changed parameters on, so the restore brings them back.
        const Values movedOn {
            {"x", -0.9f}, {"group", 9.0f}, {"lfeGain", -30.0f}, {"mute", 0.0f}, {"decay", 1.0f}};
        for (const auto& [id, value] : movedOn)
            saving->setParameter(id, value);
    }
    restoring->runBlock();
    restoring->takeParameterMessages();

    ASSERT_TRUE(restoring->restoreState(state));
    // The first run carries what the restore itself changed, as any change; a host may make that
    // run on scratch buffers and throw it away. Every value comes again in a later run.
    restoring->runBlock();
    expectValues(restoring->takeParameterMessages(), expected);
    restoring->runUntilParameterMessages(parameterDefaults.size(), patience);
    expectOneMessagePerParameter(restoring->takeParameterMessages(), expected);

    restoring->runFor(quietPeriod);
    EXPECT_TRUE(restoring->takeParameterMessages().empty());
}

const RestoreCase restoreCases[] {
    {"IntoAFreshInstance", true},
    {"IntoTheSavingInstanceAfterChanges", false},
};

INSTANTIATE_TEST_SUITE_P(Lv2Host, Lv2StateRestore, ::testing::ValuesIn(restoreCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
