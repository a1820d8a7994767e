// The content rules of the finale (PostLevel): the lever, the striker's column and its markers,
// the king, and the crowd's jump onto the lever.
#include "eng/anim/Animator.h"
#include "eng/camera/CameraBrain.h"
#include "eng/core/ContentRules.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/PathFollower.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "eng/ui/Text.h"
#include "game/core/ContentChecks.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/finale/TriggerKing.h"
#include "game/finale/WoodTrigger.h"
#include "game/fx/VfXContoller.h"
#include "game/track/PathController.h"

#include <algorithm>
#include <cstdio>

namespace game {

// The checks run one after another and report through `check.problem` without stopping, so one
// pass can list several faults at once. Only a missing PostLevel ends the rule early, since nearly
// all that follows reads its fields.
RS_CONTENT_RULE(finale, eng::kRulesGameplay) {
    using eng::ContentCheck;
    using eng::GameObject;
    using eng::Vec3;
    auto* f = check.one<PostLevel>("PostLevel");
    if (!f) return;
    // Hands back `set`, so a caller can put the checks that dereference a field inside `if
    // (need(...))`: an unset reference is then reported once and never followed.
    auto need = [&](bool set, const char* field) {
        if (!set) check.problem(std::string("PostLevel.") + field + " is not set");
        return set;
    };
    need(bool(f->FinishNode), "FinishNode");
    need(bool(f->CameraBrain), "CameraBrain");
    // Written as `!(x > 0)` rather than `x <= 0` so that a NaN is reported too, because every
    // comparison with NaN is false.
    if (!(f->_maxFriend > 0)) check.problem("PostLevel._maxFriend must be above 0");
    if (!(f->_timeToGoUp > 0)) check.problem("PostLevel._timeToGoUp must be above 0");
    if (!(f->ExChangeRatio > 0)) check.problem("PostLevel.ExChangeRatio must be above 0");
    if (f->_offset < -2) check.problem("PostLevel._offset must be at least -2, or the run stops before the finish");
    if (need(bool(f->_wood), "_wood")) {
        // Both flags gather over the whole walk, because the solid collider and the trigger volume
        // may sit on different objects of the lever.
        bool wood = false, trigger = false;
        ContentCheck::walk(f->_wood.get(), [&](GameObject& o) {
            for (auto& c : o.components()) {
                auto* col = dynamic_cast<eng::Collider*>(c.get());
                // Tag, solid collider and kinematic body must come together for one collider; a
                // tagged object whose collider is a trigger does not count. The body is looked up
                // through the parents, so the collider may sit below it.
                if (col && !col->isTrigger && o.tag == "Wood") {
                    auto* body = o.getComponentInParent<eng::RigidBody>();
                    wood |= body && body->isKinematic;
                }
                if (col && col->isTrigger && o.getComponent<WoodTrigger>()) trigger = true;
            }
        });
        if (!wood)
            check.problem("the lever (PostLevel._wood) needs a solid collider tagged \"Wood\" on a kinematic body");
        if (!trigger) check.problem("the lever needs a trigger volume with a WoodTrigger");
    }
    // The `&&` stops at the first unset field: without `_module`, a missing MaxYOfINM is not
    // reported until the next pass, and the marker checks are skipped.
    if (need(bool(f->_module), "_module") && need(bool(f->MaxYOfINM), "MaxYOfINM")) {
        // Under one parent, the local positions of module and marker are measured in the same
        // frame and can be compared directly.
        if (f->MaxYOfINM->transform().parent() != f->_module->transform().parent())
            check.problem("the top marker (MaxYOfINM) must share the module's parent");
        if (f->MultipliersTransform.empty()) check.problem("PostLevel.MultipliersTransform is empty");
        // Both start far below any usual height, so the first marker passes. With no marker set,
        // `highest` stays at -1e9 and the check against the module's top reports as well.
        float prev = -1e9f, highest = -1e9f;
        for (size_t i = 0; i < f->MultipliersTransform.size(); ++i) {
            GameObject* m = f->MultipliersTransform[i].get();
            if (!m) {
                check.problem("PostLevel.MultipliersTransform[" + std::to_string(i) + "] is not set");
                continue;
            }
            float y = m->transform().position().y;
            // Equal heights fail too. `prev` moves on even after a failure, so heights 1, 3, 2,
            // 2.5 give one problem, for marker 2. An unset marker leaves `prev` at the last one
            // that was set.
            if (y <= prev)
                check.problem("the multiplier markers must go from the bottom up (marker " + std::to_string(i) + ")");
            prev = y;
            highest = std::max(highest, y);
        }
        // The small tolerance absorbs float rounding: with the top at 5, a marker at 4.99995
        // passes and one at 4.999 is reported.
        if (highest < f->MaxYOfINM->transform().position().y - 1e-4f)
            check.problem("the highest multiplier marker (y " + ContentCheck::num(highest) +
                          ") lies below the module's top (y " +
                          ContentCheck::num(f->MaxYOfINM->transform().position().y) + ")");
    }
    // Spare labels are allowed here, but the loop below still checks them against their own step.
    if (f->_textMultipliers.size() < f->MultipliersTransform.size())
        check.problem("PostLevel._textMultipliers holds " + std::to_string(f->_textMultipliers.size()) +
                      " labels for " + std::to_string(f->MultipliersTransform.size()) + " markers");
    float value = 1.0f;
    // The expected value rises by 0.1 per index: label 0 shows 1.0, label 3 shows 1.3, label 10
    // shows 2.0. The step sits in the loop header so that `continue` on an unset label cannot
    // shift the labels after it.
    for (size_t i = 0; i < f->_textMultipliers.size(); ++i, value += 0.1f) {
        GameObject* l = f->_textMultipliers[i].get();
        if (!l) {
            check.problem("PostLevel._textMultipliers[" + std::to_string(i) + "] is not set");
            continue;
        }
        char want[16];
        std::snprintf(want, sizeof want, "%.1f", value);
        // A substring is enough, so "x1.3" counts for 1.3. The value may appear in the object's
        // name, in a text or in a particle material.
        bool shows = l->name.find(want) != std::string::npos;
        ContentCheck::walk(l, [&](GameObject& o) {
            if (auto* t = o.getComponent<eng::Text>()) shows |= t->text.find(want) != std::string::npos;
            if (auto* p = o.getComponent<eng::ParticleEffect>()) shows |= p->material.find(want) != std::string::npos;
        });
        if (!shows) check.problem("multiplier label " + ContentCheck::nameOf(l) + " must show " + want);
    }
    need(bool(f->_poseX), "_poseX");
    if (!(f->_offsetText > 0)) check.problem("PostLevel._offsetText must be above 0");
    if (!(f->RotateTime > 0)) check.problem("PostLevel.RotateTime must be above 0");
    if (need(bool(f->_king), "_king")) {
        GameObject& k = *f->_king;
        auto* a = k.getComponent<eng::Animator>();
        if (!a || !hasParam(*a, "Fall") || !hasParam(*a, "Pain"))
            check.problem("the king needs an Animator with \"Fall\" and \"Pain\"");
        auto* pf = k.getComponent<eng::ParabolaFollower>();
        if (!pf || !(pf->speed > 0)) check.problem("the king needs a ParabolaFollower with a speed above 0");
        // If both are null this passes, but the missing component was already reported just above.
        if (f->_parabolaFollower.get() != pf)
            check.problem("PostLevel._parabolaFollower must be the king's ParabolaFollower");
        auto* tk = k.getComponent<TriggerKing>();
        if (!tk || !tk->Target) check.problem("the king needs a TriggerKing with its Target");
        std::vector<eng::Collider*> cs;
        k.getComponents(cs);
        bool trigger = false;
        for (auto* c : cs) trigger |= c->isTrigger;
        if (!trigger) check.problem("the king needs a trigger collider to notice the ground");
        if (need(bool(f->_target), "_target")) {
            Vec3 kt = f->_target->transform().position(), kp = k.transform().position();
            if (kt.z >= kp.z) check.problem("the king's landing point (_target) must lie on the -z side of the king");
            // TriggerKing slides the king to its own Target, not to `_target`, so the two must be
            // close. The distance counts all three axes and 3 itself fails: an offset of (2, 0, 2)
            // is about 2.83 and passes, (2, 1, 2) is 3 and is reported.
            if (tk && tk->Target && glm::length(tk->Target->transform().position() - kt) >= 3.0f)
                check.problem("TriggerKing.Target must lie within 3 of PostLevel._target");
        }
    }
    if (!f->parabolaRoot || f->parabolaRoot->transform().childCount() < 3)
        check.problem("PostLevel.parabolaRoot needs a rig with 3 points");
    if (f->_parabolaPoints.size() < 3) check.problem("PostLevel._parabolaPoints must hold at least 3 points");
    if (auto* v = f->gameObject().getComponent<VfXContoller>(); !v || !v->_conffetiParticle)
        check.problem("the finale's root needs a VfXContoller with _conffetiParticle");
    if (f->FinishNode && ContentCheck::isAncestor(&f->gameObject(), f->FinishNode.get()))
        check.problem("PostLevel.FinishNode must not lie under the finale's root (the root is moved after the node)");
    // The crowd: one landing point for the jump, the size shift and the arrival test.
    auto* ai = check.one<FriendAi>("FriendAi");
    auto* woodCheck = check.one<CheckDistanceFromWood>("CheckDistanceFromWood");
    if (ai) {
        if (!ai->_parent) check.problem("FriendAi._parent (the crowd parent) is not set");
        else {
            GameObject& c = *ai->_parent;
            if (!c.getComponent<eng::ParabolaFollower>()) check.problem("the crowd parent needs a ParabolaFollower");
            if (!c.getComponent<CheckDistanceFromWood>()) check.problem("the crowd parent needs CheckDistanceFromWood");
            bool crowd = false;
            // Tag and collider must be on the same object, since WoodTrigger reads the tag of the
            // collider that entered. With a friend count of 0 it reacts to "Crowd" alone.
            ContentCheck::walk(&c,
                               [&](GameObject& o) { crowd |= o.tag == "Crowd" && o.getComponent<eng::Collider>(); });
            if (!crowd)
                check.problem(
                    "the crowd parent needs a collider tagged \"Crowd\" (it fires the lever with no friends)");
            auto* pfw = check.one<PathController>("PathController");
            // Only a direct child passes; a deeper descendant of the path object is reported.
            if (pfw && c.transform().parent() != &pfw->transform())
                check.problem("the crowd parent must be a child of the object the path follower moves");
        }
        if (!ai->parabolaRoot || ai->parabolaRoot->transform().childCount() < 3)
            check.problem("FriendAi.parabolaRoot needs a rig with 3 points");
        if (ai->_parabolaPoints.size() != 3) check.problem("FriendAi._parabolaPoints must hold 3 points");
        if (!ai->_target) check.problem("FriendAi._target is not set");
        // Two unset references compare equal here; that case is covered by the check on `_target`
        // above.
        if (ai->_target.get() != f->_jumptarget.get())
            check.problem("FriendAi._target and PostLevel._jumptarget must be one object");
        if (woodCheck && woodCheck->_target.get() != ai->_target.get())
            check.problem("CheckDistanceFromWood._target and FriendAi._target must be one object");
    }
    // Looked up again outside the FriendAi block, so the path checks also run in a level without a
    // FriendAi.
    if (auto* pc = check.one<PathController>("PathController")) {
        if (pc->_node.get() != f->FinishNode.get())
            check.problem("PathController._node and PostLevel.FinishNode must be one object");
        if (!pc->gameObject().getComponent<eng::PathFollower>())
            check.problem("PathController must sit on the object with the PathFollower");
    }
}

} // namespace game
