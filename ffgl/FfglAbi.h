// The FFGL 2.1 binary interface between a host and a plugin: function codes, constants and the
// records that cross the plugMain boundary. Layouts are for 64-bit targets and are checked with
// static_asserts below; both the plugin and our headless host use this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

// The 8-byte value passed into and returned from plugMain. Integers and floats travel in the low
// four bytes; pointers use all eight.
union FFMixed {
    std::uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed must be 8 bytes");

using FFInstanceID = void*;
using PlugMainFunc = FFMixed (*)(std::uint32_t functionCode, FFMixed input, FFInstanceID instance);
using LogCallbackFunc = void (*)(const char* message);
using SetLogCallbackFunc = void (*)(LogCallbackFunc callback);

// Results.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFail = 0xFFFFFFFFu;
constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kFalse = 0;

// Function codes.
namespace fn {
constexpr std::uint32_t kGetInfo = 0;
constexpr std::uint32_t kInitialiseV1 = 1;  // retired: must fail
constexpr std::uint32_t kDeinitialise = 2;
constexpr std::uint32_t kProcessFrame = 3;  // retired
constexpr std::uint32_t kGetNumParameters = 4;
constexpr std::uint32_t kGetParameterName = 5;
constexpr std::uint32_t kGetParameterDefault = 6;
constexpr std::uint32_t kGetParameterDisplay = 7;
constexpr std::uint32_t kSetParameter = 8;
constexpr std::uint32_t kGetParameter = 9;
constexpr std::uint32_t kGetPluginCaps = 10;
constexpr std::uint32_t kInstantiate = 11;    // retired
constexpr std::uint32_t kDeinstantiate = 12;  // retired
constexpr std::uint32_t kGetExtendedInfo = 13;
constexpr std::uint32_t kProcessFrameCopy = 14;  // retired
constexpr std::uint32_t kGetParameterType = 15;
constexpr std::uint32_t kGetInputStatus = 16;
constexpr std::uint32_t kProcessOpenGL = 17;
constexpr std::uint32_t kInstantiateGL = 18;
constexpr std::uint32_t kDeinstantiateGL = 19;
constexpr std::uint32_t kSetTime = 20;
constexpr std::uint32_t kConnect = 21;
constexpr std::uint32_t kDisconnect = 22;
constexpr std::uint32_t kResize = 23;
constexpr std::uint32_t kGetNumParameterElements = 31;
constexpr std::uint32_t kGetParameterUsage = 32;
constexpr std::uint32_t kGetPluginShortName = 33;
constexpr std::uint32_t kInitialiseV2 = 34;
constexpr std::uint32_t kGetParameterElementName = 35;
constexpr std::uint32_t kGetParameterElementValue = 36;
constexpr std::uint32_t kSetParameterElementValue = 37;
constexpr std::uint32_t kSetBeatInfo = 38;
constexpr std::uint32_t kSetHostInfo = 39;
constexpr std::uint32_t kSetSampleRate = 40;
constexpr std::uint32_t kGetRange = 41;
constexpr std::uint32_t kGetThumbnail = 42;
constexpr std::uint32_t kGetNumFileParameterExtensions = 43;
constexpr std::uint32_t kGetFileParameterExtension = 44;
constexpr std::uint32_t kGetParameterVisibility = 45;
constexpr std::uint32_t kGetParameterEvents = 46;
constexpr std::uint32_t kGetNumElementSeparators = 47;
constexpr std::uint32_t kGetSeparatorElementIndex = 48;
constexpr std::uint32_t kEnablePluginCap = 49;
constexpr std::uint32_t kGetParamGroup = 50;
constexpr std::uint32_t kGetParamDisplayName = 51;
}  // namespace fn

// Capability codes for kGetPluginCaps.
namespace cap {
constexpr std::uint32_t kSetTime = 5;
constexpr std::uint32_t kMinInputFrames = 10;
constexpr std::uint32_t kMaxInputFrames = 11;
constexpr std::uint32_t kTopLeftTextureOrientation = 16;
}  // namespace cap

// Plugin types.
constexpr std::uint32_t kTypeEffect = 0;
constexpr std::uint32_t kTypeSource = 1;
constexpr std::uint32_t kTypeMixer = 2;

// Parameter types.
namespace ptype {
constexpr std::uint32_t kBoolean = 0;
constexpr std::uint32_t kEvent = 1;
constexpr std::uint32_t kStandard = 10;
constexpr std::uint32_t kOption = 11;
constexpr std::uint32_t kBuffer = 12;
constexpr std::uint32_t kInteger = 13;
constexpr std::uint32_t kFile = 14;
constexpr std::uint32_t kText = 100;
}  // namespace ptype

struct PluginInfoStruct {
    std::uint32_t APIMajorVersion;
    std::uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // not NUL-terminated
    char PluginName[16];     // NUL only when shorter than 16
    std::uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    std::uint32_t PluginMajorVersion;
    std::uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    std::uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct SetParameterStruct {
    std::uint32_t ParameterNumber;
    FFMixed NewParameterValue;  // at offset 8 on 64-bit
};

struct SetBeatInfoStruct {
    float bpm;
    float barPhase;
};

struct FFGLViewportStruct {
    std::uint32_t x, y, width, height;  // (x, y) is the bottom-left corner
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    std::uint32_t parameterNumber;
    RangeStruct range;
};

struct FFGLTextureStruct {
    std::uint32_t Width, Height;                  // picture size
    std::uint32_t HardwareWidth, HardwareHeight;  // allocated size, >= picture size
    std::uint32_t Handle;                         // GL_TEXTURE_2D name
};

struct ProcessOpenGLStruct {
    std::uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;  // entries may be NULL
    std::uint32_t HostFBO;
};

struct GetParameterElementNameStruct {
    std::uint32_t ParameterNumber;
    std::uint32_t ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;

struct SetParameterElementValueStruct {
    std::uint32_t ParameterNumber;
    std::uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct GetThumbnailStruct {
    std::uint32_t width;
    std::uint32_t height;
    void* rgbaPixelBuffer;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct ParamEventStruct {
    std::uint32_t ParameterNumber;
    std::uint64_t eventFlags;
};

struct GetParamEventsStruct {
    std::uint32_t numEvents;  // in: capacity, out: events written (or pending when events is NULL)
    ParamEventStruct* events;
};

struct GetStringStruct {
    std::uint32_t parameterNumber;
    struct {
        char* address;
        std::uint32_t maxToWrite;  // characters, not counting a terminating NUL
    } stringBuffer;
};

// Layouts fixed by the binary protocol on 64-bit targets.
static_assert(sizeof(PluginInfoStruct) == 32, "plugin info layout");
static_assert(offsetof(PluginInfoStruct, PluginName) == 12, "plugin info layout");
static_assert(offsetof(PluginInfoStruct, PluginType) == 28, "plugin info layout");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended info layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "extended info layout");
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter layout");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "set-parameter layout");
static_assert(sizeof(SetBeatInfoStruct) == 8, "beat info layout");
static_assert(sizeof(FFGLViewportStruct) == 16, "viewport layout");
static_assert(sizeof(GetRangeStruct) == 12, "get-range layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record layout");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "process record layout");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "process record layout");
static_assert(sizeof(GetParameterElementNameStruct) == 8, "element index layout");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "set-element layout");
static_assert(sizeof(GetThumbnailStruct) == 16, "thumbnail layout");
static_assert(sizeof(ParamEventStruct) == 16, "event layout");
static_assert(sizeof(GetParamEventsStruct) == 16, "events request layout");
static_assert(sizeof(GetStringStruct) == 24, "get-string layout");
static_assert(offsetof(GetStringStruct, stringBuffer) == 8, "get-string layout");

// Pointer results that failed: the failure code widened to a pointer.
inline void* failPointer() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(kFail)); }

}  // namespace ffgl
