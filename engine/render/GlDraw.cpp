// The frame drawn with the GL backend's state: the 3D pass, the backdrop, particles, the interface.
#include "engine/render/GlBackendImpl.h"

namespace eng {

// Draws one frame into whichever framebuffer is bound. Buffers are filled first, then come opaque
// batches, the backdrop, transparent batches, particles and the interface, each relying on the
// depth the opaque pass left or on testing being off. With upload false it reuses what the rings
// hold, so an earlier call must have uploaded this same frame.
void GlBackend::Impl::draw(const Renderer& r, const RenderFrame& f, const Draw2D& bg, const Draw2D& ui, int32_t factor,
                           bool upload, RenderStats& s) {
    const int32_t W = f.width * factor, H = f.height * factor;
    // Also keeps a zero height from reaching the division for the aspect ratio.
    if (W <= 0 || H <= 0) return;
    glViewport(0, 0, W, H);
    const Environment& env = f.env;
    // The scissor and the write masks limit glClear too, so state left by earlier drawing would
    // leave parts of the target uncleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A backdrop that starts with an opaque colour over the whole screen paints every pixel the
    // scene leaves free with it: that colour is the clear colour, and the layer starts after it.
    Color clear = env.clearColor;
    // A value of 1 makes drawUi leave out the layer's first quad, since the clear has painted its
    // colour already.
    const uint32_t bgSkip = bg.coversScreen(clear) ? 1 : 0;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    // Depth and stencil together: a packed depth-stencil buffer clears in one sweep, while a
    // depth-only clear has to keep the stencil bits of every pixel.
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Texture binds below all go to unit 0, which matches the 0 given to uTex.
    glActiveTexture(GL_TEXTURE0);

    // Taken from the unscaled size, as factor would cancel out.
    float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
    Mat4 vp = projectionMatrix(f.camera, aspect) * viewMatrix(f.camera);
    Vec3 camPos = f.camera.position;
    // The camera looks along its local +Z, with +X to the right and +Y up. Billboards are spread
    // along the last two.
    Vec3 fwd = f.camera.rotation * Vec3(0, 0, 1), right = f.camera.rotation * Vec3(1, 0, 0),
         up = f.camera.rotation * Vec3(0, 1, 0);
    // The lower bound avoids dividing by zero when fog starts and ends at the same distance.
    float fogRange = std::max(env.fogEnd - env.fogStart, 1e-4f);
    // Packs the start and the inverse range, so the shader needs one subtraction and one
    // multiplication. Fog from 20 to 70 gives 20 and 0.02, and a point 45 ahead gets (45 - 20) *
    // 0.02 = 0.5.
    Vec3 fog(env.fogStart, 1.0f / fogRange, env.fog ? 1.0f : 0.0f);
    // Normalizing a zero vector would give NaN, so a missing direction becomes light from straight
    // above.
    Vec3 lightDir = glm::length(env.light.direction) > 1e-6f ? glm::normalize(env.light.direction) : Vec3(0, -1, 0);
    Vec3 light = Vec3(env.light.color.r, env.light.color.g, env.light.color.b) * env.light.intensity;

    if (upload) {
        instances.upload(GL_ARRAY_BUFFER, f.instances.data(), f.instances.size() * sizeof(InstanceData));
        // Corners in the quad order of the interface's index buffer.
        static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        billboardScratch.resize(f.billboardInstances.size() * 4);
        for (size_t k = 0; k < f.billboardInstances.size(); ++k) {
            const BillboardInstance& b = f.billboardInstances[k];
            // The corner is scaled first and then turned, so the rotation does not skew it. For
            // size 2 by 1 at 90 degrees, the corner (-0.5, -0.5) becomes (-1, -0.5) and then (0.5,
            // -1).
            const float a = b.rotation * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
            for (int q = 0; q < 4; ++q) {
                const float cx = kCorners[q][0] * b.size[0], cy = kCorners[q][1] * b.size[1];
                const float rx = cx * cs - cy * sn, ry = cx * sn + cy * cs;
                // Offsets along the camera's right and up axes keep the quad parallel to the view
                // plane.
                const Vec3 wp = Vec3(b.pos[0], b.pos[1], b.pos[2]) + right * rx + up * ry;
                WorldVertex& v = billboardScratch[k * 4 + static_cast<size_t>(q)];
                // The v coordinate runs against y: the lower left corner gets (0, 1), which puts
                // the first row of the image at the top.
                v = {{wp.x, wp.y, wp.z},
                     {kCorners[q][0] + 0.5f, 0.5f - kCorners[q][1]},
                     {b.color[0], b.color[1], b.color[2], b.color[3]}};
            }
        }
        billboardInstances.upload(GL_ARRAY_BUFFER, billboardScratch.data(),
                                  billboardScratch.size() * sizeof(WorldVertex));
        // Both interface layers in one buffer: the background first.
        const std::vector<Draw2D::Vertex>* verts = &ui.vertices();
        // The interface quads then start at bg.quadCount(), the baseQuad passed to drawUi below.
        // Without a background the interface's own vertices are uploaded with no copy.
        if (!bg.vertices().empty()) {
            uiScratch.assign(bg.vertices().begin(), bg.vertices().end());
            uiScratch.insert(uiScratch.end(), ui.vertices().begin(), ui.vertices().end());
            verts = &uiScratch;
        }
        uiVertices.upload(GL_ARRAY_BUFFER, verts->data(), verts->size() * sizeof(Draw2D::Vertex));
        placedVertices.upload(GL_ARRAY_BUFFER, f.worldVertices.data(), f.worldVertices.size() * sizeof(WorldVertex));
        // The index upload binds GL_ELEMENT_ARRAY_BUFFER, which is part of the vertex array, so
        // placedVao has to be bound around it.
        glBindVertexArray(placedVao);
        placedIndices.upload(GL_ELEMENT_ARRAY_BUFFER, f.worldIndices.data(), f.worldIndices.size() * sizeof(uint32_t));
        glBindVertexArray(0);
    }
    // Both layers lie in one vertex buffer, so their counts add up, while billboards count from 0
    // in their own. With 300 and 500 quads and 900 billboards, 900 are needed.
    ensureUiIndices(std::max(bg.quadCount() + ui.quadCount(), f.billboardInstances.size()));

    // 3D: opaque, then transparent far to near.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    // Programs are indexed by textured + 2 * fog, so with fog on the pair in use is 2 and 3.
    const int fogBit = env.fog ? 2 : 0;
    // Uniform values belong to a program, so both variants in use are set for each group. Placed
    // programs have no light uniforms, and those calls do nothing on location -1.
    for (const Program* group : {mesh, placed})
        for (int v : {fogBit, fogBit + 1}) {
            const Program& p = group[v];
            glUseProgram(p.id);
            glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &vp[0][0]);
            glUniform3fv(p.camPos, 1, &camPos[0]);
            glUniform3fv(p.camFwd, 1, &fwd[0]);
            glUniform3fv(p.lightDir, 1, &lightDir[0]);
            glUniform3fv(p.light, 1, &light[0]);
            glUniform3f(p.ambient, env.ambient.r, env.ambient.g, env.ambient.b);
            glUniform3f(p.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
            glUniform3fv(p.fog, 1, &fog[0]);
            glUniform1i(p.tex, 0);
        }
    // The program in use: 0 to 3 for mesh, 4 to 7 for placed, and -1 to force a switch at the next
    // batch.
    int current = -1;
    // The pointers stay in placedVao, so one pointPlaced call serves both the opaque and the
    // transparent batches.
    bool placedBound = false;
    auto drawBatches = [&](const std::vector<MeshBatch>& batches) {
        for (const MeshBatch& b : batches) {
            const Material& m = r.materials()[static_cast<size_t>(b.material)];
            if (b.placed) {
                // Colour and light are in the vertices.
                int v = 4 + fogBit + (m.texture ? 1 : 0);
                // With fog and a texture v is 4 + 2 + 1 = 7, which selects placed[3].
                if (v != current) glUseProgram(placed[v - 4].id);
                current = v;
                if (m.doubleSided) glDisable(GL_CULL_FACE);
                else glEnable(GL_CULL_FACE);
                if (m.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, m.texture));
                glBindVertexArray(placedVao);
                if (!placedBound) pointPlaced();
                placedBound = true;
                // The offset is in bytes: firstIndex 30 starts at byte 120. The indices count from
                // the start of the whole placed vertex buffer, as no base vertex is added.
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<size_t>(b.firstIndex) * sizeof(uint32_t)));
                ++s.drawCalls;
                continue;
            }
            // Called before any binding for this batch, because an upload inside it unbinds the
            // vertex array.
            GpuMesh& g = meshFor(r, b.mesh);
            if (g.indexCount == 0) continue;
            int v = fogBit + (m.texture ? 1 : 0);
            if (v != current) glUseProgram(mesh[v].id);
            current = v;
            const Program& p = mesh[v];
            if (m.doubleSided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            // These belong to the material and are set for each batch, even when the program stays
            // the same.
            glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform1f(p.lit, m.lit ? 1.0f : 0.0f);
            glUniform1f(p.twoSided, m.doubleSided ? 1.0f : 0.0f);
            if (m.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, m.texture));
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instances.id());
            // This draw call takes no first instance, so the attribute pointers are moved to the
            // batch's first instance instead. The matrix columns follow one another 16 bytes
            // apart.
            size_t base = static_cast<size_t>(b.first) * sizeof(InstanceData);
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                      reinterpret_cast<void*>(base + c * 16));
            glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(base + offsetof(InstanceData, tint)));
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.count));
            ++s.drawCalls;
        }
    };
    drawBatches(f.opaque);
    // The backdrop shows only where the opaque scene left the clear colour: blended full-screen
    // layers cost the software renderer the most per pixel.
    if (bg.quadCount() > bgSkip) {
        glBindVertexArray(0);
        // drawUi switches programs itself, so the remembered one no longer holds.
        current = -1;
        drawUi(r, f, bg, 0, bgSkip, factor, true, s);
        // drawUi turns depth writes off for the backdrop. The blending and culling it changes are
        // set again by the passes that follow.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CW);
    }
    if (!f.transparent.empty()) {
        glEnable(GL_BLEND);
        // Alpha has factors of its own so that coverage adds up: a half-transparent pixel over
        // alpha 1 gives 0.5 + 1 * 0.5 = 1, so an opaque target stays opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent surfaces are still hidden by opaque ones but write no depth, so they cannot
        // cut away others drawn after them.
        glDepthMask(GL_FALSE);
        drawBatches(f.transparent);
        glDepthMask(GL_TRUE);
    }
    // The frame's own count covers the mesh and placed batches; billboards and interface quads are
    // added where they are drawn.
    s.triangles += f.triangles;

    // Particles.
    if (!f.billboardBatches.empty()) {
        // The corners run counter-clockwise along right and up, against the clockwise front face
        // set above, so culling would drop the quads.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        const Program& bp = billboard[env.fog ? 1 : 0];
        glUseProgram(bp.id);
        glUniformMatrix4fv(bp.viewProj, 1, GL_FALSE, &vp[0][0]);
        glUniform3fv(bp.camPos, 1, &camPos[0]);
        glUniform3fv(bp.camFwd, 1, &fwd[0]);
        glUniform3f(bp.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
        glUniform3fv(bp.fog, 1, &fog[0]);
        glUniform1i(bp.tex, 0);
        glBindVertexArray(billboardVao);
        // The ring may have advanced since the last frame, so the pointers in billboardVao are set
        // again from the buffer in use.
        glBindBuffer(GL_ARRAY_BUFFER, billboardInstances.id());
        const GLsizei stride = sizeof(WorldVertex);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, pos)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, uv)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, color)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
        for (const BillboardBatch& b : f.billboardBatches) {
            glBindTexture(GL_TEXTURE_2D, textureFor(r, b.texture));
            // A texture meant to be drawn sharp keeps its own nearest filter.
            const bool smooth = b.texture <= 0 || static_cast<size_t>(b.texture) >= r.textures().size() ||
                                r.textures()[static_cast<size_t>(b.texture)].smooth;
            // Sampler 0 means none, which puts the texture's own filters back in charge.
            glBindSampler(0, smooth ? particleSampler : 0);
            // Six indices per quad: a batch whose first is 3 starts at index 18, byte 72, and so
            // at vertex 12.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(b.first) * 6 * sizeof(uint32_t)));
            ++s.drawCalls;
            s.triangles += 2 * static_cast<int32_t>(b.count);
        }
        // Left bound, the sampler would also override the filters of the interface's textures.
        glBindSampler(0, 0);
        glDepthMask(GL_TRUE);
    }

    drawUi(r, f, ui, static_cast<uint32_t>(bg.quadCount()), 0, factor, false, s);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

// Draws one layer from the vertex buffer that both share. baseQuad is where the layer starts in
// that buffer, while skip and the batches' quad numbers count from the start of the layer. The
// upload and ensureUiIndices must have run before.
void GlBackend::Impl::drawUi(const Renderer& r, const RenderFrame& f, const Draw2D& ui, uint32_t baseQuad,
                             uint32_t skip, int32_t factor, bool behind, RenderStats& s) {
    const int32_t H = f.height * factor;
    // Interface: y-down quads reverse their winding, so no culling here.
    if (!ui.batches().empty()) {
        // The backdrop's quads get depth 1, the value the clear leaves, so the less-or-equal test
        // passes where no opaque surface has written something nearer.
        if (behind) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
        } else glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // The parameter ui hides the member of that name, hence this->. The screen size is given
        // without factor, so layout coordinates stay the same at any output scale.
        for (const Program& p : this->ui) {
            glUseProgram(p.id);
            glUniform2f(p.screen, static_cast<float>(f.width), static_cast<float>(f.height));
            glUniform1f(p.z, behind ? 1.0f : 0.0f);
            glUniform1i(p.tex, 0);
        }
        glBindVertexArray(uiVao);
        pointUi();
        // Differs from -1, so a first batch without a clip still sets the scissor state.
        int32_t lastClip = -2;
        int lastPaint = -1;
        for (const Draw2D::Batch& b : ui.batches()) {
            // The quads before skip are drawn another way (the clear).
            const uint32_t first = std::max(b.firstQuad, skip);
            // A batch of 5 quads from 0 with skip 1 gives first 1 and count 4. The min keeps the
            // unsigned subtraction from wrapping when a batch ends before skip: 1 quad with skip 3
            // gives 1 - 1 = 0.
            const uint32_t count = b.firstQuad + b.quadCount - std::min(b.firstQuad + b.quadCount, first);
            if (count == 0) continue;
            if (static_cast<int>(b.paint) != lastPaint) {
                lastPaint = static_cast<int>(b.paint);
                glUseProgram(this->ui[lastPaint].id);
            }
            if (b.clip != lastClip) {
                lastClip = b.clip;
                if (b.clip < 0) glDisable(GL_SCISSOR_TEST);
                else {
                    const Rect& c = ui.clips()[static_cast<size_t>(b.clip)];
                    float fx = static_cast<float>(factor);
                    // Edges are rounded outward so that partly covered pixels stay visible. With
                    // factor 2, x 10.25 and width 5 give 20.5 and 30.5, hence 20 to 31.
                    GLint x0 = static_cast<GLint>(std::floor(c.x * fx));
                    GLint x1 = static_cast<GLint>(std::ceil((c.x + c.w) * fx));
                    GLint y0 = static_cast<GLint>(std::floor(c.y * fx));
                    GLint y1 = static_cast<GLint>(std::ceil((c.y + c.h) * fx));
                    glEnable(GL_SCISSOR_TEST);
                    // GL measures the scissor from the bottom edge: at a height of 720, a clip
                    // from 100 to 150 starts at 570. Negative sizes are a GL error, so an inverted
                    // clip becomes empty.
                    glScissor(x0, H - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
                }
            }
            if (b.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, b.texture));
            // With baseQuad 100 and first 2, drawing starts at index 612, byte 2448.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(baseQuad + first) * 6 * sizeof(uint32_t)));
            ++s.drawCalls;
            s.triangles += 2 * static_cast<int32_t>(count);
        }
        // The scissor would otherwise also cut whatever is drawn or cleared next.
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        glEnable(GL_DEPTH_TEST);
    }
}

} // namespace eng
