/*
 * Ties each gameplay component class to the string the registry knows it by, so a changed string
 * no longer matches scene files that use the old one.
 */
#include "gameplay/gameplay_registration.h"

#include "gameplay/ai_controller.h"
#include "gameplay/auto_rotation.h"
#include "gameplay/camera_rotate_moth.h"
#include "gameplay/fence_gen.h"
#include "gameplay/object_rotate.h"
#include "gameplay/presentation.h"
#include "gameplay/trigger_elevator.h"
#include "gameplay/trigger_hide.h"

namespace lurk::gameplay {

void registerGameplayComponents(engine::ComponentRegistry& registry) {
    registry.add<AIController>("AIController");
    registry.add<TriggerHide>("TriggerHide");
    registry.add<TriggerElevator>("TriggerElevator");
    // The one string here that differs from its class name, so it is taken from the class's own
    // constant.
    registry.add<CameraRotateMoth>(CameraRotateMoth::kTypeName);
    registry.add<ObjectRotate>("ObjectRotate");
    registry.add<AutoRotation>("AutoRotation");
    registry.add<Presentation>("Presentation");
    registry.add<FenceGen>("FenceGen");
}

}  // namespace lurk::gameplay
