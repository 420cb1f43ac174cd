#pragma once
// Every preference key the game's own code reads or writes. Saved games
// depend on these exact strings.

#include <string>
#include <string_view>

namespace keys {

inline constexpr std::string_view totalCoins_Earned = "totalCoins_Earned";      // int, 0
inline constexpr std::string_view savedVolume = "savedVolume";                  // float, 1
inline constexpr std::string_view savedMusicVolume = "savedMusicVolume";        // float, 1
inline constexpr std::string_view newDownload = "newDownload";                  // int, 0
inline constexpr std::string_view Coming_From_GP_Next = "Coming_From_GP_Next";  // string, ""
inline constexpr std::string_view ChartBoastPart = "ChartBoastPart";            // int, 0
inline constexpr std::string_view Selected_level = "Selected_level";            // int, 1
inline constexpr std::string_view rateDialoug_show = "rateDialoug_show";        // int, 0
inline constexpr std::string_view selectedCar = "selectedCar";                  // int, 0
inline constexpr std::string_view ConsentAccepted = "ConsentAccepted";          // int, 0
inline constexpr std::string_view ConsentValue = "ConsentValue";                // int, 0
// The consent answer itself (1 yes, 0 no); absent for answers given before it
// was kept, which count as yes.
inline constexpr std::string_view ConsentGranted = "ConsentGranted";  // int, 1

// Value of Coming_From_GP_Next that asks the menu to open mode selection.
inline constexpr std::string_view comingFromGpYes = "Yes";

inline constexpr std::string_view carPrefix = "Car";
// "Car" + n in decimal: 1 = vehicle n is unlocked (int, 0).
inline std::string Car(int n) {
    return std::string(carPrefix) + std::to_string(n);
}

}  // namespace keys
