#pragma once
// The numbers of the resource packages (see core/resource_pack.h), one name
// each for the whole client.

namespace core {

inline constexpr int kItemPackage = 1;
inline constexpr int kMapPackage = 2;
inline constexpr int kShowPackage = 3;
inline constexpr int kBossPackage = 4;
inline constexpr int kSkillPackage = 5;
inline constexpr int kUiPackage = 6;
inline constexpr int kSoundPackage = 7;
inline constexpr int kCarPackage = 8;
inline constexpr int kCityPackage = 9;
inline constexpr int kAtlasPackage = 10;

} // namespace core
