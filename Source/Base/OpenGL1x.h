// The OpenGL binding: library loading, the optional entry points resolved by name while a
// context is current, the version flags and one Boolean flag per known extension.
//
// The GL 1.1 and GLU functions are linked normally and come from the system headers included
// here. Everything newer is called through the entry-point table in namespace OpenGL1x (for
// example `OpenGL1x::glActiveTextureARB(...)`), and only when the matching flag is set: the
// system headers already declare many of these names as functions, so the table cannot live
// at global scope under the same names.
//
// This unit knows no window system. The window-system half of the binding (how a name is
// resolved, the window-system entry points and flags) is a TGLWindowSystemBinding that the
// context class in use installs before it re-binds (Platform/GLXBinding.h for GLX,
// Platform/EGLBinding.h for EGL). Without one, no entry point is resolved.
//
// The flags are process-wide Booleans named after what they test (`GL_ARB_multitexture`,
// `GL_VERSION_1_1`, `GLU_VERSION_1_3`...). The system headers define macros of those very
// names; they are undefined below, so include this header rather than <GL/gl.h> or <GL/glu.h>
// directly (those are guarded, so including them later changes nothing).
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>
#include <string_view>

namespace WaterBasin {

// ---------------------------------------------------------------------------------------
// The header macros that share their names with our flags.
#undef GL_3DFX_multisample
#undef GL_3DFX_tbuffer
#undef GL_3DFX_texture_compression_FXT1
#undef GL_ARB_imaging
#undef GL_ARB_multisample
#undef GL_ARB_multitexture
#undef GL_ARB_depth_texture
#undef GL_ARB_shadow
#undef GL_ARB_texture_border_clamp
#undef GL_ARB_texture_compression
#undef GL_ARB_texture_cube_map
#undef GL_ARB_transpose_matrix
#undef GL_ARB_vertex_blend
#undef GL_ARB_point_parameters
#undef GL_ARB_texture_env_combine
#undef GL_ARB_texture_env_crossbar
#undef GL_ARB_texture_env_dot3
#undef GL_ARB_vertex_program
#undef GL_ARB_vertex_buffer_object
#undef GL_ARB_shader_objects
#undef GL_ARB_vertex_shader
#undef GL_ARB_fragment_shader
#undef GL_EXT_abgr
#undef GL_EXT_bgra
#undef GL_EXT_blend_color
#undef GL_EXT_blend_func_separate
#undef GL_EXT_blend_logic_op
#undef GL_EXT_blend_minmax
#undef GL_EXT_blend_subtract
#undef GL_EXT_Cg_shader
#undef GL_EXT_compiled_vertex_array
#undef GL_EXT_copy_texture
#undef GL_EXT_draw_range_elements
#undef GL_EXT_fog_coord
#undef GL_EXT_multi_draw_arrays
#undef GL_EXT_multisample
#undef GL_EXT_packed_pixels
#undef GL_EXT_paletted_texture
#undef GL_EXT_polygon_offset
#undef GL_EXT_rescale_normal
#undef GL_EXT_secondary_color
#undef GL_EXT_separate_specular_color
#undef GL_EXT_shared_texture_palette
#undef GL_EXT_stencil_wrap
#undef GL_EXT_stencil_two_side
#undef GL_EXT_texture_compression_s3tc
#undef GL_EXT_texture_cube_map
#undef GL_EXT_texture_edge_clamp
#undef GL_EXT_texture_env_add
#undef GL_EXT_texture_env_combine
#undef GL_EXT_texture_filter_anisotropic
#undef GL_EXT_texture_lod_bias
#undef GL_EXT_texture_object
#undef GL_EXT_texture3D
#undef GL_HP_occlusion_test
#undef GL_IBM_rasterpos_clip
#undef GL_KTX_buffer_region
#undef GL_MESA_resize_buffers
#undef GL_NV_blend_square
#undef GL_NV_fog_distance
#undef GL_NV_light_max_exponent
#undef GL_NV_register_combiners
#undef GL_NV_texgen_reflection
#undef GL_NV_texture_env_combine4
#undef GL_NV_vertex_array_range
#undef GL_NV_multisample_filter_hint
#undef GL_NV_vertex_program
#undef GL_NV_fence
#undef GL_NV_occlusion_query
#undef GL_NV_texture_rectangle
#undef GL_SGI_color_matrix
#undef GL_SGIS_generate_mipmap
#undef GL_SGIS_multisample
#undef GL_SGIS_texture_border_clamp
#undef GL_SGIS_texture_color_mask
#undef GL_SGIS_texture_edge_clamp
#undef GL_SGIS_texture_lod
#undef GL_SGIX_depth_texture
#undef GL_SGIX_shadow
#undef GL_SGIX_shadow_ambient
#undef GL_WIN_swap_hint
#undef GLU_EXT_TEXTURE
#undef GLU_EXT_object_space_tess
#undef GLU_EXT_nurbs_tessellator
// The last name of the GL list: replaced by the window-system test right after the GL test.
#undef GLX_ARB_get_proc_address
#undef GL_VERSION_1_0
#undef GL_VERSION_1_1
#undef GL_VERSION_1_2
#undef GL_VERSION_1_3
#undef GL_VERSION_1_4
#undef GL_VERSION_1_5
#undef GLU_VERSION_1_1
#undef GLU_VERSION_1_2
#undef GLU_VERSION_1_3

// ---------------------------------------------------------------------------------------
// X-macro lists of the capability flags: (flag variable, name searched for).
// Generated once from the extension lists; keep the order.

#define WB_GL_EXTENSION_FLAGS(X) \
  X(GL_3DFX_multisample, "GL_3DFX_multisample") \
  X(GL_3DFX_tbuffer, "GL_3DFX_tbuffer") \
  X(GL_3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1") \
  X(GL_ARB_imaging, "GL_ARB_imaging") \
  X(GL_ARB_multisample, " GL_ARB_multisample") \
  X(GL_ARB_multitexture, "GL_ARB_multitexture") \
  X(GL_ARB_depth_texture, "GL_ARB_depth_texture") \
  X(GL_ARB_shadow, "GL_ARB_shadow") \
  X(GL_ARB_texture_border_clamp, "GL_ARB_texture_border_clamp") \
  X(GL_ARB_texture_compression, "GL_ARB_texture_compression") \
  X(GL_ARB_texture_cube_map, "GL_ARB_texture_cube_map") \
  X(GL_ARB_transpose_matrix, "GL_ARB_transpose_matrix") \
  X(GL_ARB_vertex_blend, "GL_ARB_vertex_blend") \
  X(GL_ARB_point_parameters, "GL_ARB_point_parameters") \
  X(GL_ARB_texture_env_combine, "GL_ARB_texture_env_combine") \
  X(GL_ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar") \
  X(GL_ARB_texture_env_dot3, "GL_ARB_texture_env_dot3") \
  X(GL_ARB_vertex_program, "GL_ARB_vertex_program") \
  X(GL_ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object") \
  X(GL_ARB_shader_objects, "GL_ARB_shader_objects") \
  X(GL_ARB_vertex_shader, "GL_ARB_vertex_shader") \
  X(GL_ARB_fragment_shader, "GL_ARB_fragment_shader") \
  X(GL_EXT_abgr, "GL_EXT_abgr") \
  X(GL_EXT_bgra, "GL_EXT_bgra") \
  X(GL_EXT_blend_color, "GL_EXT_blend_color") \
  X(GL_EXT_blend_func_separate, "GL_EXT_blend_func_separate") \
  X(GL_EXT_blend_logic_op, "GL_EXT_blend_logic_op") \
  X(GL_EXT_blend_minmax, "GL_EXT_blend_minmax") \
  X(GL_EXT_blend_subtract, "GL_EXT_blend_subtract") \
  X(GL_EXT_Cg_shader, "GL_EXT_Cg_shader") \
  X(GL_EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array") \
  X(GL_EXT_copy_texture, "GL_EXT_copy_texture") \
  X(GL_EXT_draw_range_elements, "GL_EXT_draw_range_elements") \
  X(GL_EXT_fog_coord, "GL_EXT_fog_coord") \
  X(GL_EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays") \
  X(GL_EXT_multisample, "GL_EXT_multisample") \
  X(GL_EXT_packed_pixels, "GL_EXT_packed_pixels") \
  X(GL_EXT_paletted_texture, "GL_EXT_paletted_texture") \
  X(GL_EXT_polygon_offset, "GL_EXT_polygon_offset") \
  X(GL_EXT_rescale_normal, "GL_EXT_rescale_normal") \
  X(GL_EXT_secondary_color, "GL_EXT_secondary_color") \
  X(GL_EXT_separate_specular_color, "GL_EXT_separate_specular_color") \
  X(GL_EXT_shared_texture_palette, "GL_EXT_shared_texture_palette") \
  X(GL_EXT_stencil_wrap, "GL_EXT_stencil_wrap") \
  X(GL_EXT_stencil_two_side, "EXT_stencil_two_side") \
  X(GL_EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc") \
  X(GL_EXT_texture_cube_map, "GL_EXT_texture_cube_map") \
  X(GL_EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp") \
  X(GL_EXT_texture_env_add, "GL_EXT_texture_env_add") \
  X(GL_EXT_texture_env_combine, "GL_EXT_texture_env_combine") \
  X(GL_EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
  X(GL_EXT_texture_lod_bias, "GL_EXT_texture_lod_bias") \
  X(GL_EXT_texture_object, "GL_EXT_texture_object") \
  X(GL_EXT_texture3D, "GL_EXT_texture3D") \
  X(GL_HP_occlusion_test, "GL_HP_occlusion_test") \
  X(GL_IBM_rasterpos_clip, "GL_IBM_rasterpos_clip") \
  X(GL_KTX_buffer_region, "GL_KTX_buffer_region") \
  X(GL_MESA_resize_buffers, "GL_MESA_resize_buffers") \
  X(GL_NV_blend_square, "GL_NV_blend_square") \
  X(GL_NV_fog_distance, "GL_NV_fog_distance") \
  X(GL_NV_light_max_exponent, "GL_NV_light_max_exponent") \
  X(GL_NV_register_combiners, "GL_NV_register_combiners") \
  X(GL_NV_texgen_reflection, "GL_NV_texgen_reflection") \
  X(GL_NV_texture_env_combine4, "GL_NV_texture_env_combine4") \
  X(GL_NV_vertex_array_range, "GL_NV_vertex_array_range") \
  X(GL_NV_multisample_filter_hint, "GL_NV_multisample_filter_hint") \
  X(GL_NV_vertex_program, "GL_NV_vertex_program") \
  X(GL_NV_fence, "GL_NV_fence") \
  X(GL_NV_occlusion_query, "GL_NV_occlusion_query") \
  X(GL_NV_texture_rectangle, "GL_NV_texture_rectangle") \
  X(GL_SGI_color_matrix, "GL_SGI_color_matrix") \
  X(GL_SGIS_generate_mipmap, "GL_SGIS_generate_mipmap") \
  X(GL_SGIS_multisample, "GL_SGIS_multisample") \
  X(GL_SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp") \
  X(GL_SGIS_texture_color_mask, "GL_SGIS_texture_color_mask") \
  X(GL_SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp") \
  X(GL_SGIS_texture_lod, "GL_SGIS_texture_lod") \
  X(GL_SGIX_depth_texture, "GL_SGIX_depth_texture") \
  X(GL_SGIX_shadow, "GL_SGIX_shadow") \
  X(GL_SGIX_shadow_ambient, "GL_SGIX_shadow_ambient") \
  X(GL_WIN_swap_hint, "GL_WIN_swap_hint") \
  X(GLX_ARB_get_proc_address, "GLX_ARB_get_proc_address")

#define WB_GLU_EXTENSION_FLAGS(X) \
  X(GLU_EXT_TEXTURE, "GLU_EXT_TEXTURE") \
  X(GLU_EXT_object_space_tess, "GLU_EXT_object_space_tess") \
  X(GLU_EXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator")

// ---------------------------------------------------------------------------------------
// Capability flags. All False at start; written by ReadGLCapabilities.

extern bool GL_VERSION_1_0, GL_VERSION_1_1, GL_VERSION_1_2, GL_VERSION_1_3, GL_VERSION_1_4,
    GL_VERSION_1_5;
extern bool GLU_VERSION_1_1, GLU_VERSION_1_2, GLU_VERSION_1_3;

#define WB_DECLARE_FLAG(flag, name) extern bool flag;
WB_GL_EXTENSION_FLAGS(WB_DECLARE_FLAG)
WB_GLU_EXTENSION_FLAGS(WB_DECLARE_FLAG)
#undef WB_DECLARE_FLAG

// ---------------------------------------------------------------------------------------
// Entry points resolved by name: X(condition, name, result type, (parameters)), the
// condition being the flag (or flags) of the extension or version that provides it.
// Filled by LoadExtensionEntryPoints; ReadGLCapabilities sets back to nil every entry point
// whose condition is False, as the dispatch library resolves any "gl..." name to a stub.
// Only a subset of the extension functions is listed: those the engine calls, and their
// close relatives of the same extensions.

#define WB_GL_ENTRY_POINTS(X) \
  X(GL_ARB_multitexture, glActiveTextureARB, void, (GLenum texture)) \
  X(GL_ARB_multitexture, glClientActiveTextureARB, void, (GLenum texture)) \
  X(GL_ARB_multitexture, glMultiTexCoord1dARB, void, (GLenum target, GLdouble s)) \
  X(GL_ARB_multitexture, glMultiTexCoord1dvARB, void, (GLenum target, const GLdouble* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord1fARB, void, (GLenum target, GLfloat s)) \
  X(GL_ARB_multitexture, glMultiTexCoord1fvARB, void, (GLenum target, const GLfloat* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord1iARB, void, (GLenum target, GLint s)) \
  X(GL_ARB_multitexture, glMultiTexCoord1ivARB, void, (GLenum target, const GLint* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord1sARB, void, (GLenum target, GLshort s)) \
  X(GL_ARB_multitexture, glMultiTexCoord1svARB, void, (GLenum target, const GLshort* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord2dARB, void, (GLenum target, GLdouble s, GLdouble t)) \
  X(GL_ARB_multitexture, glMultiTexCoord2dvARB, void, (GLenum target, const GLdouble* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord2fARB, void, (GLenum target, GLfloat s, GLfloat t)) \
  X(GL_ARB_multitexture, glMultiTexCoord2fvARB, void, (GLenum target, const GLfloat* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord2iARB, void, (GLenum target, GLint s, GLint t)) \
  X(GL_ARB_multitexture, glMultiTexCoord2ivARB, void, (GLenum target, const GLint* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord2sARB, void, (GLenum target, GLshort s, GLshort t)) \
  X(GL_ARB_multitexture, glMultiTexCoord2svARB, void, (GLenum target, const GLshort* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord3dARB, void, (GLenum target, GLdouble s, GLdouble t, GLdouble r)) \
  X(GL_ARB_multitexture, glMultiTexCoord3dvARB, void, (GLenum target, const GLdouble* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord3fARB, void, (GLenum target, GLfloat s, GLfloat t, GLfloat r)) \
  X(GL_ARB_multitexture, glMultiTexCoord3fvARB, void, (GLenum target, const GLfloat* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord3iARB, void, (GLenum target, GLint s, GLint t, GLint r)) \
  X(GL_ARB_multitexture, glMultiTexCoord3ivARB, void, (GLenum target, const GLint* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord3sARB, void, (GLenum target, GLshort s, GLshort t, GLshort r)) \
  X(GL_ARB_multitexture, glMultiTexCoord3svARB, void, (GLenum target, const GLshort* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord4dARB, void, (GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q)) \
  X(GL_ARB_multitexture, glMultiTexCoord4dvARB, void, (GLenum target, const GLdouble* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord4fARB, void, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
  X(GL_ARB_multitexture, glMultiTexCoord4fvARB, void, (GLenum target, const GLfloat* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord4iARB, void, (GLenum target, GLint s, GLint t, GLint r, GLint q)) \
  X(GL_ARB_multitexture, glMultiTexCoord4ivARB, void, (GLenum target, const GLint* v)) \
  X(GL_ARB_multitexture, glMultiTexCoord4sARB, void, (GLenum target, GLshort s, GLshort t, GLshort r, GLshort q)) \
  X(GL_ARB_multitexture, glMultiTexCoord4svARB, void, (GLenum target, const GLshort* v)) \
  X(GL_ARB_transpose_matrix, glLoadTransposeMatrixfARB, void, (const GLfloat* m)) \
  X(GL_ARB_transpose_matrix, glLoadTransposeMatrixdARB, void, (const GLdouble* m)) \
  X(GL_ARB_transpose_matrix, glMultTransposeMatrixfARB, void, (const GLfloat* m)) \
  X(GL_ARB_transpose_matrix, glMultTransposeMatrixdARB, void, (const GLdouble* m)) \
  X(GL_EXT_compiled_vertex_array, glLockArraysEXT, void, (GLint first, GLsizei count)) \
  X(GL_EXT_compiled_vertex_array, glUnlockArraysEXT, void, ()) \
  X(GL_ARB_point_parameters, glPointParameterfARB, void, (GLenum pname, GLfloat param)) \
  X(GL_ARB_point_parameters, glPointParameterfvARB, void, (GLenum pname, const GLfloat* params)) \
  X(GL_ARB_multisample, glSampleCoverageARB, void, (GLclampf value, GLboolean invert)) \
  X(GL_ARB_texture_compression, glCompressedTexImage2DARB, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data)) \
  X(GL_ARB_texture_compression, glCompressedTexSubImage2DARB, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void* data)) \
  X(GL_ARB_texture_compression, glGetCompressedTexImageARB, void, (GLenum target, GLint level, void* img)) \
  X(GL_VERSION_1_2, glDrawRangeElements, void, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)) \
  X(GL_VERSION_1_2, glTexImage3D, void, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels)) \
  X(GL_VERSION_1_2, glTexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels)) \
  X(GL_VERSION_1_2, glCopyTexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X((GL_ARB_imaging || GL_VERSION_1_4), glBlendColor, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
  X((GL_ARB_imaging || GL_VERSION_1_4), glBlendEquation, void, (GLenum mode)) \
  X(GL_EXT_blend_color, glBlendColorEXT, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
  X((GL_EXT_blend_minmax || GL_EXT_blend_subtract), glBlendEquationEXT, void, (GLenum mode)) \
  X(GL_EXT_blend_func_separate, glBlendFuncSeparateEXT, void, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha)) \
  X(GL_EXT_draw_range_elements, glDrawRangeElementsEXT, void, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)) \
  X(GL_EXT_texture3D, glTexImage3DEXT, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels)) \
  X(GL_EXT_secondary_color, glSecondaryColor3fEXT, void, (GLfloat red, GLfloat green, GLfloat blue)) \
  X(GL_EXT_secondary_color, glSecondaryColor3fvEXT, void, (const GLfloat* v)) \
  X(GL_EXT_secondary_color, glSecondaryColorPointerEXT, void, (GLint size, GLenum type, GLsizei stride, const void* pointer)) \
  X(GL_EXT_fog_coord, glFogCoordfEXT, void, (GLfloat coord)) \
  X(GL_EXT_fog_coord, glFogCoordfvEXT, void, (const GLfloat* coord)) \
  X(GL_EXT_fog_coord, glFogCoordPointerEXT, void, (GLenum type, GLsizei stride, const void* pointer)) \
  X(GL_EXT_multi_draw_arrays, glMultiDrawArraysEXT, void, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount)) \
  X(GL_EXT_multi_draw_arrays, glMultiDrawElementsEXT, void, (GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei primcount)) \
  X(GL_EXT_stencil_two_side, glActiveStencilFaceEXT, void, (GLenum face)) \
  X(GL_WIN_swap_hint, glAddSwapHintRectWIN, void, (GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(GL_ARB_vertex_buffer_object, glBindBufferARB, void, (GLenum target, GLuint buffer)) \
  X(GL_ARB_vertex_buffer_object, glDeleteBuffersARB, void, (GLsizei n, const GLuint* buffers)) \
  X(GL_ARB_vertex_buffer_object, glGenBuffersARB, void, (GLsizei n, GLuint* buffers)) \
  X(GL_ARB_vertex_buffer_object, glIsBufferARB, GLboolean, (GLuint buffer)) \
  X(GL_ARB_vertex_buffer_object, glBufferDataARB, void, (GLenum target, GLsizeiptrARB size, const void* data, GLenum usage)) \
  X(GL_ARB_vertex_buffer_object, glBufferSubDataARB, void, (GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void* data)) \
  X(GL_ARB_vertex_buffer_object, glMapBufferARB, void*, (GLenum target, GLenum access)) \
  X(GL_ARB_vertex_buffer_object, glUnmapBufferARB, GLboolean, (GLenum target)) \
  X(GL_MESA_resize_buffers, glResizeBuffersMESA, void, ())

namespace OpenGL1x {
#define WB_DECLARE_ENTRY_POINT(condition, name, result, params) \
  using PFN_##name = result(*) params;              \
  extern PFN_##name name;
WB_GL_ENTRY_POINTS(WB_DECLARE_ENTRY_POINT)
#undef WB_DECLARE_ENTRY_POINT
}  // namespace OpenGL1x

// ---------------------------------------------------------------------------------------
// Program start: masks every floating-point exception (x87 control word 0x133F: all six
// exceptions masked, 64-bit mantissa, round to nearest; SSE: all exceptions masked, round to
// nearest), so that drivers and divisions by zero give infinities and NaNs instead of traps.
// This unit runs it once when the program starts; a program may call it again first thing.
void SetFloatingPointControl();

// Libraries. The handles are dlopen handles; both null when not loaded.
bool LoadOpenGLLibraries();  // "libGL.so.1" and "libGLU.so.1"
bool LoadOpenGLLibrariesFrom(const std::string& glName, const std::string& gluName);
void UnloadOpenGLLibraries();
void* GLLibraryHandle();
void* GLULibraryHandle();
// The loaded OpenGL library is Mesa's own libGL: it exports "glResizeBuffersMESA". The libglvnd
// dispatcher exports a stub of every GL name whatever the driver, so there the export says
// nothing about the driver, and the answer is False.
bool IsMesaLibrary();

// ---------------------------------------------------------------------------------------
// The window-system half of the binding.

struct TGLWindowSystemBinding {
  // Resolves a GL or window-system function by name (glXGetProcAddressARB, eglGetProcAddress).
  void* (*GetProcAddress)(const char* name) = nullptr;
  // Resolves the window-system entry points (the end of LoadExtensionEntryPoints).
  void (*LoadEntryPoints)() = nullptr;
  // Reads the window-system flags of the current context (the end of ReadGLCapabilities).
  void (*ReadCapabilities)() = nullptr;
  // Sets every window-system entry point to nil and every window-system flag to False.
  void (*Clear)() = nullptr;
};

// Installs `binding` (null: none). When it replaces another binding, the other one is cleared
// first, so that no flag or entry point of a window system that is not in use stays set.
void SetWindowSystemBinding(const TGLWindowSystemBinding* binding);
const TGLWindowSystemBinding* WindowSystemBinding();

// Resolves `name` through the installed binding; null without one or when unknown.
void* GetGLProcAddress(const char* name);

// Binding; all need a current context.
void LoadExtensionEntryPoints();  // the GL table, then the window system's entry points
void ReadGLCapabilities();  // versions, GL and GLU flags, then the window system's flags

// ---------------------------------------------------------------------------------------
// Pure helpers of the binding, exposed for the tests.

struct TGLVersion {
  int Major = 0;
  int Minor = 0;
  bool AtLeast(int major, int minor) const {
    return Major > major || (Major == major && Minor >= minor);
  }
};

// "1.5.2 vendor text" gives 1.5: the digits just before and after the first dot. Anything
// malformed (no dot, dot first or last, no digit beside it, a number too large) gives 0.0.
TGLVersion ParseVersionString(std::string_view version);

// The extension word test: `name` occurs in `extensions` and the character right after its
// first occurrence is a space or the end of the string. Only the first occurrence counts and
// the character before it is not looked at.
bool CheckExtension(std::string_view extensions, std::string_view name);

// The window-system test: plain containment.
bool HasWindowSystemExtension(std::string_view extensions, std::string_view name);

// Flag updates from the strings, used by ReadGLCapabilities.
void SetGLVersionFlags(TGLVersion version);
void SetGLUVersionFlags(TGLVersion version);
void SetGLExtensionFlags(std::string_view extensions);
void SetGLUExtensionFlags(std::string_view extensions);

}  // namespace WaterBasin
