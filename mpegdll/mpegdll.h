#pragma once
// The eight exports of "mpegdll.dll", with C names and the standard calling convention of 32-bit
// Windows libraries. Strings are zero-terminated bytes that the caller frees when the call returns.
// Byte results: nonzero is success. "init" and "Play" answer 32-bit integers: "init" succeeds with
// nonzero, "Play" with zero.
#include <cstdint>

#ifdef _WIN32
#define MPEGDLL_EXPORT extern "C" __declspec(dllexport)
#else
#define MPEGDLL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define MPEGDLL_CALL __stdcall
#else
#define MPEGDLL_CALL
#endif

MPEGDLL_EXPORT int32_t MPEGDLL_CALL init();
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Open(char* streamName);
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetPriority(int32_t priority);
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetOutputDevice(int32_t device, char* outFilename);
// endOfStream: a byte that the library sets to nonzero, from its own thread, when the stream has
// played to its end. It must stay valid while the stream can still play.
MPEGDLL_EXPORT int32_t MPEGDLL_CALL Play(int32_t startPos, int32_t endPos, uint8_t* endOfStream);
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Stop();
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Close();
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL ResetPlayerMode();
