#pragma once
// The interface language, apart from the string tables, so that the store of switches can name
// it without the localisation manager.

// Persisted by value under "key_setting_language"; only these two are ever written.
enum class Local : int { English = 0, Russian = 1 };
