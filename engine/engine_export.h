/*
 * Defines the export markers for functions and classes that shared libraries offer to others.
 */
#pragma once

#if defined(_WIN32)
#define OPAC_ENGINE_EXPORT __declspec(dllexport)
#define OPAC_MODULE_EXPORT __declspec(dllexport)
#else
#define OPAC_ENGINE_EXPORT __attribute__((visibility("default")))
#define OPAC_MODULE_EXPORT __attribute__((visibility("default")))
#endif
