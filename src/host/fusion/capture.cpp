// The image capture: the design shown by OpenCASCADE's own viewer (V3d_View
// on a virtual window of the host's private X server), dumped at the size
// asked for and written as PNG by libpng.
#include "host/fusion/capture.h"

#include <png.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Point.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Bnd_Box.hxx>
#include <Geom_CartesianPoint.hxx>
#include <Graphic3d_Camera.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Image_AlienPixMap.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_PointAspect.hxx>
#include <Prs3d_ShadingAspect.hxx>
#include <Standard_Failure.hxx>
#include <V3d_AmbientLight.hxx>
#include <V3d_DirectionalLight.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <Xw_Window.hxx>
#include <gp_Pln.hxx>

#include "host/fusion/internal.h"
#include "host/fusion/x_server.h"
#include "host/core/controls.h"
#include "util/files.h"
#include "util/format.h"

namespace host::fusion::detail {

namespace {

namespace fs = std::filesystem;

// Channels run from 0 to 255, so 200 becomes about 0.784; the sRGB tag makes OpenCASCADE convert
// that from gamma-encoded to linear. A channel outside the range makes Quantity_Color throw.
Quantity_Color srgb(int r, int g, int b) { return Quantity_Color(r / 255.0, g / 255.0, b / 255.0, Quantity_TOC_sRGB); }

// Edges and wireframes are drawn in this colour; construction points and
// sketch points as markers in theirs.
constexpr int EDGE_RGB[3] = {38, 38, 42};
constexpr int CONSTRUCTION_POINT_RGB[3] = {255, 128, 0};
constexpr int SKETCH_POINT_RGB[3] = {0, 80, 220};
// A body without a finish.
constexpr int PLAIN_RGB[3] = {200, 200, 200};

// The X server and OpenCASCADE's viewer on it, made on first capture and
// kept for the process. The viewer, the view and the display connection go
// before the server is stopped: an X client whose server vanishes ends the
// process.
class Offscreen {
public:
    // An OpenCASCADE failure does not leave the constructor as an exception: it ends up in error_,
    // with whatever was built already released. view() and context() are then null handles, so a
    // caller must look at error() first.
    explicit Offscreen(const XServerOptions& options) {
        server_ = start_x_server(options);
        if (!server_) {
            error_ = server_.error;
            return;
        }
        // Mesa keeps its shader cache in the server's private folder, never
        // in the user's home; the display comes from our server alone.
        const std::string cache = (server_.dir / "mesa-cache").string();
        ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        ::setenv("MESA_GLSL_CACHE_DIR", cache.c_str(), 1);
        ::setenv("XAUTHORITY", server_.auth.c_str(), 1);
        // Mesa's software renderer takes a thread per core unless told; a
        // few are plenty for the host's images.
        ::setenv("LP_NUM_THREADS", "4", 0);
        const std::string name = ":" + std::to_string(server_.display);
        try {
            display_ = new Aspect_DisplayConnection(TCollection_AsciiString(name.c_str()));
            // The connection object can exist without an open display behind it, hence this test
            // besides the catch below.
            if (!display_->GetDisplayAspect()) {
                error_ = "cannot open the X display " + name;
                release();
                return;
            }
        } catch (const Standard_Failure& e) {
            error_ = "cannot open the X display " + name + ": " + e.GetMessageString();
            release();
            return;
        }
        // Everything from here on needs OpenGL through GLX.
        const std::string no_gl = "no OpenGL on the X display " + name + " (GLX with 24-bit colour is needed)";
        try {
            // The false puts off creating the GL context, so that the options can be changed
            // first; InitContext() then creates it and reports failure by its result. Nothing is
            // shown on a screen, so buffers need no swapping.
            driver_ = new OpenGl_GraphicDriver(display_, false);
            driver_->ChangeOptions().buffersNoSwap = true;
            if (!driver_->InitContext()) {
                error_ = no_gl;
                release();
                return;
            }
            viewer_ = new V3d_Viewer(driver_);
            ambient_ = new V3d_AmbientLight(Quantity_NOC_WHITE);
            // The last argument makes this a headlight: its direction is relative to the camera
            // and it follows the view. key_ passes false and stays fixed in the world, shining
            // mostly downwards, so faces of different slant get different shades.
            head_ = new V3d_DirectionalLight(gp_Dir(0, 0, -1), Quantity_NOC_WHITE, true);
            key_ = new V3d_DirectionalLight(gp_Dir(-0.35, 0.55, -1.0), Quantity_NOC_WHITE, false);
            viewer_->AddLight(ambient_);
            viewer_->AddLight(head_);
            viewer_->AddLight(key_);
            viewer_->SetLightOn();
            // The 64 x 64 size is nominal, as each dump names its own width and height. The window
            // has to be virtual before SetWindow() takes it, or it would be mapped on the display.
            window_ = new Xw_Window(display_, "morvel", 0, 0, 64, 64);
            window_->SetVirtual(true);
            view_ = viewer_->CreateView();
            view_->SetWindow(window_);
            // Changes to the view do not trigger a redraw; drawing happens when capture_png dumps
            // the view.
            view_->SetImmediateUpdate(false);
            context_ = new AIS_InteractiveContext(viewer_);
        } catch (const Standard_Failure& e) {
            error_ = no_gl + ": " + e.GetMessageString();
            release();
        }
    }
    ~Offscreen() { release(); }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    const std::string& error() const { return error_; }
    const Handle(V3d_View)& view() const { return view_; }
    const Handle(AIS_InteractiveContext)& context() const { return context_; }
    // The three weights add up to 1 (0.38 + 0.40 + 0.22), so scale multiplies the total and leaves
    // the balance between the lights alone. At 1.2 they become 0.456, 0.48 and 0.264. Needs a
    // fully built object, since the light handles are null after a failure.
    void light(double scale) {
        ambient_->SetIntensity(static_cast<float>(0.38 * scale));
        head_->SetIntensity(static_cast<float>(0.40 * scale));
        key_->SetIntensity(static_cast<float>(0.22 * scale));
    }

private:
    // Runs from each failure branch that follows the server's start and again from the destructor,
    // so every step must cope with members that were never set or are already gone. Displayed
    // objects go first, then the view, lights, viewer, window and driver; the display connection
    // is the last X client to go before the server stops.
    void release() {
        if (!context_.IsNull()) context_->RemoveAll(false);
        context_.Nullify();
        if (!view_.IsNull()) view_->Remove();
        view_.Nullify();
        ambient_.Nullify();
        head_.Nullify();
        key_.Nullify();
        viewer_.Nullify();
        window_.Nullify();
        driver_.Nullify();
        display_.Nullify();
        stop_x_server(server_);
    }

    XServer server_;
    std::string error_;
    Handle(Aspect_DisplayConnection) display_;
    Handle(OpenGl_GraphicDriver) driver_;
    Handle(V3d_Viewer) viewer_;
    Handle(V3d_AmbientLight) ambient_;
    Handle(V3d_DirectionalLight) head_, key_;
    Handle(Xw_Window) window_;
    Handle(V3d_View) view_;
    Handle(AIS_InteractiveContext) context_;
};

// The server the profile names (`x_server`, `x_server_args`; tests of the
// failures), else Xvfb. One per set of options, kept for the process; a
// server that failed to start is not tried again.
Offscreen& offscreen() {
    XServerOptions o;
    const auto& p = test::profile();
    if (auto it = p.find("x_server"); it != p.end() && it->is_string()) o.program = it->get<std::string>();
    if (auto it = p.find("x_server_args"); it != p.end() && it->is_array())
        for (const auto& a : *it)
            if (a.is_string()) o.extra_args.push_back(a.get<std::string>());
    // The key is the program and its arguments joined by line breaks, so the arguments "ab" and
    // "a", "b" give different keys.
    std::string key = o.program;
    for (const auto& a : o.extra_args) key += '\n' + a;
    static std::map<std::string, std::unique_ptr<Offscreen>> servers;
    // A new key gets an empty slot, filled just below. The map owns each Offscreen through a
    // pointer, so references handed out stay valid as more entries are added. An object holding an
    // error fills its slot too, which is why its start is not repeated.
    auto& slot = servers[key];
    if (!slot) slot = std::make_unique<Offscreen>(o);
    return *slot;
}

// The same colour for diffuse and ambient keeps the hue in shadow; black specular and emissive
// colours leave no highlights and no glow.
Graphic3d_MaterialAspect matte(const Quantity_Color& c) {
    Graphic3d_MaterialAspect m(Graphic3d_NameOfMaterial_UserDefined);
    m.SetDiffuseColor(c);
    m.SetAmbientColor(c);
    m.SetSpecularColor(Quantity_Color(0, 0, 0, Quantity_TOC_RGB));
    m.SetEmissiveColor(Quantity_Color(0, 0, 0, Quantity_TOC_RGB));
    return m;
}

// Only adds the body to the context; the final false in Display() holds back the redraw and the -1
// leaves selection off.
void show_body(const Handle(AIS_InteractiveContext)& ctx, const WorldBody& wb, const Look& look) {
    Handle(AIS_Shape) s = new AIS_Shape(wb.shape);
    const Quantity_Color colour = wb.color ? srgb(wb.color->red(), wb.color->green(), wb.color->blue())
                                           : srgb(PLAIN_RGB[0], PLAIN_RGB[1], PLAIN_RGB[2]);
    const Quantity_Color edge = srgb(EDGE_RGB[0], EDGE_RGB[1], EDGE_RGB[2]);
    // The Render workspace shades whatever the visual style says.
    if (look.style.shaded() || look.render_canvas) {
        s->SetMaterial(matte(colour));
        s->SetColor(colour);
        // Transparency is the complement of opacity: 0.25 gives 0.75. A negative opacity counts as
        // 0, which gives 1.0, and an opacity of 1 or more leaves the body opaque.
        if (wb.opacity < 1.0) s->SetTransparency(1.0 - std::max(0.0, wb.opacity));
        // Edges follow the style, but are left out in the Render workspace.
        if (look.style.edges() && !look.render_canvas) {
            s->Attributes()->SetFaceBoundaryDraw(true);
            s->Attributes()->SetFaceBoundaryAspect(new Prs3d_LineAspect(edge, Aspect_TOL_SOLID, 1.0));
        }
        ctx->Display(s, AIS_Shaded, -1, false);
    } else {
        // In wireframe the body's own colour and opacity are not used; lines take the edge colour.
        s->SetColor(edge);
        ctx->Display(s, AIS_WireFrame, -1, false);
    }
}

// The point must already be in world coordinates; the callers apply the transforms.
void show_marker(const Handle(AIS_InteractiveContext)& ctx, const gp_Pnt& p, const int rgb[3]) {
    Handle(AIS_Point) m = new AIS_Point(new Geom_CartesianPoint(p));
    m->SetMarker(Aspect_TOM_O_POINT);
    m->Attributes()->SetPointAspect(new Prs3d_PointAspect(Aspect_TOM_O_POINT, srgb(rgb[0], rgb[1], rgb[2]), 3.0));
    ctx->Display(m, 0, -1, false);
}

// Visible construction points, and the points of visible sketches, where
// they stand in the world.
void show_markers(const Handle(AIS_InteractiveContext)& ctx, const Design& design) {
    walk_components(design, [&](const Component& c, const gp_Trsf& t, bool shown) {
        // Leaves out the points and sketches of this component only; it does not end the walk.
        if (!shown) return;
        for (const auto& p : internals(c).s_->points) {
            if (!internals(p).light_) continue;
            const auto& xyz = internals(p).p_;
            show_marker(ctx, gp_Pnt(xyz[0], xyz[1], xyz[2]).Transformed(t), CONSTRUCTION_POINT_RGB);
        }
        for (const auto& sk : internals(c).s_->sketches) {
            if (!internals(sk).visible_) continue;
            // The right-hand factor applies first: sketch to component, then component to world.
            // With a sketch frame raised 10 in z and a component moved 5 in x, the sketch point
            // (1, 2, 0) lands at (6, 2, 10). Swapping the factors would misplace points as soon as
            // a rotation is involved.
            const gp_Trsf to_world = t * frame_trsf(internals(sk).frame_);
            for (const auto& p : internals(sk).points_) {
                const auto& xyz = internals(p).p_;
                show_marker(ctx, gp_Pnt(xyz[0], xyz[1], xyz[2]).Transformed(to_world), SKETCH_POINT_RGB);
            }
        }
    });
}

// The ground of the Render workspace: a square under the bodies, a shade
// darker than the background, three times as wide as the scene.
void show_ground(const Handle(AIS_InteractiveContext)& ctx, const Bnd_Box& scene, const SceneSettingsFields& s) {
    // With no visible body the box is void, and Get() on a void box throws.
    if (scene.IsVoid()) return;
    double x0, y0, z0, x1, y1, z1;
    scene.Get(x0, y0, z0, x1, y1, z1);
    // Half the side of the square, from the larger horizontal extent: a scene of 200 by 80 gives
    // 300, so a ground 600 wide. The floor of 100 keeps the ground at least 300 wide under tiny
    // parts. Height plays no role.
    const double half = 1.5 * std::max({x1 - x0, y1 - y0, 100.0});
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The plane lies 0.05 below the lowest point, since a ground level with the bottom faces would
    // flicker through them. Its origin stays at x = y = 0, so the face limits below are plain
    // world coordinates around the scene's centre.
    gp_Pln plane(gp_Pnt(0, 0, z0 - 0.05), gp_Dir(0, 0, 1));
    TopoDS_Face f = BRepBuilderAPI_MakeFace(plane, cx - half, cx + half, cy - half, cy + half).Face();
    Handle(AIS_Shape) g = new AIS_Shape(f);
    // Truncated to whole steps: a background channel of 200 gives 176.
    const Quantity_Color c = srgb(static_cast<int>(s.background_[0] * 0.88), static_cast<int>(s.background_[1] * 0.88),
                                  static_cast<int>(s.background_[2] * 0.88));
    g->SetMaterial(matte(c));
    g->SetColor(c);
    ctx->Display(g, AIS_Shaded, -1, false);
}

// How bright the Render workspace lights the scene: 1 at the default
// brightness (1000) and exposure (9), kept within 0.7 to 1.2.
double light_scale(const SceneSettingsFields& s) {
    // Brightness counts by its fourth root and eight steps of exposure double the light.
    // Brightness 2000 at exposure 9 gives about 1.19; 16000 gives 2, cut to 1.2. The lower bound
    // of 1e-6 keeps zero or negative brightness out of the power, and the clamp then lifts the
    // result to 0.7.
    const double k = std::pow(std::max(s.brightness_, 1e-6) / 1000.0, 0.25) * std::pow(2.0, (s.exposure_ - 9.0) / 8.0);
    return std::clamp(k, 0.7, 1.2);
}

// Expects a checked size, as h divides, and a frame that view_frame accepted. The up direction
// comes from that frame, not straight from the camera's fields.
void place_camera(V3d_View& view, const core::detail::CameraFields& cam, const ViewFrame& frame, int w, int h) {
    Handle(Graphic3d_Camera) gc = view.Camera();
    gc->SetEyeAndCenter(gp_Pnt(cam.eye_[0], cam.eye_[1], cam.eye_[2]), gp_Pnt(cam.target_[0], cam.target_[1], cam.target_[2]));
    gc->SetUp(gp_Dir(frame.up[0], frame.up[1], frame.up[2]));
    const double aspect = static_cast<double>(w) / h;
    gc->SetAspect(aspect);
    if (cam.type_ == core::CameraTypes::OrthographicCameraType) {
        gc->SetProjectionType(Graphic3d_Camera::Projection_Orthographic);
        gc->SetScale(2 * cam.extents_ / aspect);  // the view's height
    } else {
        gc->SetProjectionType(Graphic3d_Camera::Projection_Perspective);
        // The horizontal angle is kept; the vertical one follows the aspect.
        const double vertical = 2 * std::atan(std::tan(cam.angle_ / 2) / aspect);
        // angle_ is in radians, SetFOVy takes degrees. An angle of pi/2 on an 800 x 400 image
        // gives 2 * atan(1 / 2), about 0.927 radians, set as 53.13 degrees.
        gc->SetFOVy(vertical * 180.0 / M_PI);
    }
    // Fits the near and far planes to what is displayed, so it must follow both the Display()
    // calls and the camera's placement; otherwise bodies could be clipped.
    view.AutoZFit();
}

// Returns an empty string for a usable size. The lower limit also protects the division in
// place_camera, the upper one bounds the pixel buffer.
std::string size_problem(int width, int height) {
    if (width < 1 || height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE)
        return util::format("the size %d x %d is outside 1 to %d pixels", width, height, MAX_IMAGE_SIDE);
    return {};
}

}  // namespace

// Gives eight corners for each visible body with a non-empty box, not one box round them all; the
// result is empty when nothing is visible.
std::vector<Point> visible_box_corners(const Design& design) {
    std::vector<Point> out;
    for (const auto& wb : world_bodies(design, true)) {
        if (!wb.visible) continue;
        // A quick box (from the triangulation when the shape has one): the
        // fit needs the scene's extent, not the tight measure.
        Bnd_Box b;
        BRepBndLib::Add(wb.shape, b, true);
        // A shape without geometry leaves the box void, and Get() would throw on it.
        if (b.IsVoid()) continue;
        double x0, y0, z0, x1, y1, z1;
        b.Get(x0, y0, z0, x1, y1, z1);
        // The three low bits of i choose between low and high x, y and z: i = 5 (binary 101) gives
        // (x1, y0, z1).
        for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    }
    return out;
}

// Expects width * height * 3 bytes, top row first and without padding between rows (the stride of
// 0 says so). An empty string means failure.
std::string encode_png(const std::vector<unsigned char>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports in size how many bytes the PNG needs; the second
    // call does the writing.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    // The second call sets size to the bytes actually written, so any surplus is cut off.
    out.resize(size);
    return out;
}

// Failures come back in out.error, including OpenCASCADE and standard exceptions from the drawing;
// ok is set only once a complete PNG is there.
CaptureResult capture_png(const Design& design, const core::detail::CameraFields& cam, int width, int height,
                          const Look& look) {
    CaptureResult out;
    out.error = size_problem(width, height);
    if (!out.error.empty()) return out;
    // Checked before offscreen(), so a bad camera does not start a server.
    auto frame = view_frame(cam);
    if (!frame) {
        out.error = "the camera cannot be shown: " + camera_problem(cam);
        return out;
    }
    try {
        Offscreen& o = offscreen();
        if (!o.error().empty()) {
            out.error = o.error();
            return out;
        }
        const auto& ctx = o.context();
        const auto& view = o.view();
        // The context is shared by captures with the same server options. One that threw midway
        // skipped its own clean-up, and its bodies would otherwise appear in this image.
        ctx->RemoveAll(false);
        Bnd_Box scene;
        for (const auto& wb : world_bodies(design, true)) {
            if (!wb.visible) continue;
            show_body(ctx, wb, look);
            // This box comes from the geometry, not a triangulation; show_ground takes its height
            // and width from it.
            BRepBndLib::Add(wb.shape, scene, false);
        }
        // Both branches set background and lights, because the view keeps the values of the
        // capture before. The ground has to wait until the loop has gathered the whole scene box.
        if (look.render_canvas) {
            const auto& bg = look.scene.background_;
            view->SetBackgroundColor(srgb(bg[0], bg[1], bg[2]));
            if (look.scene.ground_) show_ground(ctx, scene, look.scene);
            o.light(light_scale(look.scene));
        } else {
            view->SetBackgroundColor(srgb(DESIGN_BACKGROUND[0], DESIGN_BACKGROUND[1], DESIGN_BACKGROUND[2]));
            show_markers(ctx, design);
            o.light(1.0);
        }
        // Set on every capture for the same reason; 0 turns multisampling off.
        view->ChangeRenderingParams().NbMsaaSamples = look.smooth_edges ? 4 : 0;
        place_camera(*view, cam, *frame, width, height);

        Image_AlienPixMap pixels;
        V3d_ImageDumpOptions dump;
        dump.Width = width;
        dump.Height = height;
        dump.BufferType = Graphic3d_BT_RGB;
        dump.ToAdjustAspect = true;
        const bool dumped = view->ToPixMap(pixels, dump);
        // The pixels are in their own image by now, so the scene can go before the checks, and the
        // early returns below leave the context empty too.
        ctx->RemoveAll(false);
        // The size must match exactly: the loop below reads width by height pixels and would run
        // past a smaller image.
        if (!dumped || static_cast<int>(pixels.Width()) != width || static_cast<int>(pixels.Height()) != height) {
            out.error = "the viewer could not draw the image";
            return out;
        }
        // Rows from the top, red, green and blue, whatever order the viewer keeps.
        const Image_Format fmt = pixels.Format();
        // Formats with three or four bytes per pixel are accepted; a fourth byte is dropped in
        // packing.
        const bool bgr = fmt == Image_Format_BGR || fmt == Image_Format_BGRA || fmt == Image_Format_BGR32;
        const bool rgb = fmt == Image_Format_RGB || fmt == Image_Format_RGBA || fmt == Image_Format_RGB32;
        if (!bgr && !rgb) {
            out.error = "the viewer gave an image of an unexpected pixel format";
            return out;
        }
        const std::size_t step = pixels.SizePixelBytes();
        // Widening to size_t first keeps the product from overflowing int on large images.
        std::vector<unsigned char> packed(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            // Asking for each row by its number from the top takes care of row padding and of
            // images stored bottom-up.
            const Standard_Byte* row = pixels.Row(static_cast<Standard_Size>(y));
            unsigned char* dst = packed.data() + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                const Standard_Byte* px = row + static_cast<std::size_t>(x) * step;
                // Red and blue trade places for the BGR family: the bytes 10, 20, 30 are written
                // as 30, 20, 10. Green is in the middle either way.
                dst[3 * x] = px[bgr ? 2 : 0];
                dst[3 * x + 1] = px[1];
                dst[3 * x + 2] = px[bgr ? 0 : 2];
            }
        }
        out.png = encode_png(packed, width, height);
        if (out.png.empty()) {
            out.error = "the PNG could not be encoded";
            return out;
        }
        out.ok = true;
    } catch (const Standard_Failure& e) {
        out.error = std::string("the viewer failed: ") + e.GetMessageString();
    } catch (const std::exception& e) {
        out.error = std::string("the viewer failed: ") + e.what();
    }
    return out;
}

// Returns an empty string on success, else the reason. The cheap checks on size, name and folder
// come first, so a bad request fails before anything is drawn.
std::string save_capture(const Design& design, const core::detail::CameraFields& cam, int width, int height,
                         const Look& look, const std::string& path) {
    if (auto why = size_problem(width, height); !why.empty()) return why;
    if (path.empty()) return "no file name";
    fs::path dir = fs::path(path).parent_path();
    // A bare name such as "a.png" has no parent path and means the current folder.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    // With ec given, a failed lookup does not throw; it yields false and is reported as a missing
    // folder.
    if (!fs::is_directory(dir, ec)) return "the folder " + dir.string() + " does not exist";
    auto shot = capture_png(design, cam, width, height, look);
    if (!shot.ok) return shot.error;
    // Reached only with a finished PNG, so a failed capture leaves an existing file at path as it
    // was.
    if (auto w = util::atomic_write(path, shot.png); !w) return w.error;
    return {};
}

}  // namespace host::fusion::detail
