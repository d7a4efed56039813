/*
 * Holds the shared quality settings, created on first use.
 */
#include "engine/render/quality_settings.h"

namespace lurk::engine {

QualitySettings& QualitySettings::current() {
    static QualitySettings settings;
    return settings;
}

}  // namespace lurk::engine
