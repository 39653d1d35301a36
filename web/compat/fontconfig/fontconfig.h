#pragma once
// The part of the font-lookup interface that the engine's system font uses, answered by
// web/compat/Compat.cpp with the font the page bundles.
#ifdef __cplusplus
extern "C" {
#endif
typedef unsigned char FcChar8;
typedef int FcBool;
typedef struct _FcPattern FcPattern;
typedef enum { FcResultMatch, FcResultNoMatch, FcResultTypeMismatch, FcResultNoId, FcResultOutOfMemory } FcResult;
typedef enum { FcMatchPattern, FcMatchFont, FcMatchScan } FcMatchKind;
#define FcTrue 1
#define FcFalse 0
#define FC_FAMILY "family"
#define FC_FILE "file"
#define FC_LANG "lang"

FcBool FcInit(void);
FcPattern* FcPatternCreate(void);
void FcPatternDestroy(FcPattern* pattern);
FcBool FcPatternAddString(FcPattern* pattern, const char* object, const FcChar8* value);
FcBool FcConfigSubstitute(void* config, FcPattern* pattern, FcMatchKind kind);
void FcDefaultSubstitute(FcPattern* pattern);
FcPattern* FcFontMatch(void* config, FcPattern* pattern, FcResult* result);
FcResult FcPatternGetString(const FcPattern* pattern, const char* object, int n, FcChar8** value);
#ifdef __cplusplus
}
#endif
