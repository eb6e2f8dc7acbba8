// The HEIF, AVIF, JPEG XL and SVG decoders rest on large libraries that bring dozens more (codecs,
// glib), some of them with costly static set-up. Loading them at start-up would slow every run of
// every program that reads pictures, although most runs never meet these formats. So they are not
// linked: each of their functions the layer calls is a small stub here that jumps through a slot;
// the first call loads the library, looks the function up and fills the slot.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#if !defined(__x86_64__) || !defined(__ELF__)
#error "the jump stubs are written for x86-64 ELF"
#endif

namespace
{
struct LazyLibrary
{
    const char* soname;
    void* handle;
};

// The versions the headers describe (Debian 12); a newer library changes its soname.
LazyLibrary gHeif = {"libheif.so.1", nullptr};
LazyLibrary gAvif = {"libavif.so.15", nullptr};
LazyLibrary gJxl = {"libjxl.so.0.7", nullptr};
LazyLibrary gJxlThreads = {"libjxl_threads.so.0.7", nullptr};
// glib's few functions come with librsvg, which depends on it.
LazyLibrary gRsvg = {"librsvg-2.so.2", nullptr};
} // namespace

#define TVQ_HEIF_FUNCTIONS(X)                                                                                 \
    X(gHeif, heif_context_alloc)                                                                               \
    X(gHeif, heif_context_free)                                                                                \
    X(gHeif, heif_context_get_primary_image_handle)                                                            \
    X(gHeif, heif_context_read_from_memory_without_copy)                                                       \
    X(gHeif, heif_decode_image)                                                                                \
    X(gHeif, heif_decoding_options_alloc)                                                                      \
    X(gHeif, heif_decoding_options_free)                                                                       \
    X(gHeif, heif_image_get_height)                                                                            \
    X(gHeif, heif_image_get_plane_readonly)                                                                    \
    X(gHeif, heif_image_get_width)                                                                             \
    X(gHeif, heif_image_handle_get_height)                                                                     \
    X(gHeif, heif_image_handle_get_ispe_height)                                                                \
    X(gHeif, heif_image_handle_get_ispe_width)                                                                 \
    X(gHeif, heif_image_handle_get_list_of_metadata_block_IDs)                                                 \
    X(gHeif, heif_image_handle_get_metadata)                                                                   \
    X(gHeif, heif_image_handle_get_metadata_size)                                                              \
    X(gHeif, heif_image_handle_get_width)                                                                      \
    X(gHeif, heif_image_handle_has_alpha_channel)                                                              \
    X(gHeif, heif_image_handle_release)                                                                        \
    X(gHeif, heif_image_release)                                                                               \
    X(gHeif, heif_init)

#define TVQ_AVIF_FUNCTIONS(X)                                                                                 \
    X(gAvif, avifDecoderCreate)                                                                                \
    X(gAvif, avifDecoderDestroy)                                                                               \
    X(gAvif, avifDecoderNextImage)                                                                             \
    X(gAvif, avifDecoderParse)                                                                                 \
    X(gAvif, avifDecoderSetIOMemory)                                                                           \
    X(gAvif, avifImageYUVToRGB)                                                                                \
    X(gAvif, avifRGBImageSetDefaults)

#define TVQ_JXL_FUNCTIONS(X)                                                                                  \
    X(gJxl, JxlColorEncodingSetToSRGB)                                                                         \
    X(gJxl, JxlDecoderCloseInput)                                                                              \
    X(gJxl, JxlDecoderCreate)                                                                                  \
    X(gJxl, JxlDecoderDestroy)                                                                                 \
    X(gJxl, JxlDecoderGetBasicInfo)                                                                            \
    X(gJxl, JxlDecoderGetBoxType)                                                                              \
    X(gJxl, JxlDecoderImageOutBufferSize)                                                                      \
    X(gJxl, JxlDecoderProcessInput)                                                                            \
    X(gJxl, JxlDecoderReleaseBoxBuffer)                                                                        \
    X(gJxl, JxlDecoderSetBoxBuffer)                                                                            \
    X(gJxl, JxlDecoderSetDecompressBoxes)                                                                      \
    X(gJxl, JxlDecoderSetImageOutBuffer)                                                                       \
    X(gJxl, JxlDecoderSetInput)                                                                                \
    X(gJxl, JxlDecoderSetParallelRunner)                                                                       \
    X(gJxl, JxlDecoderSubscribeEvents)                                                                         \
    X(gJxl, JxlEncoderAddBox)                                                                                  \
    X(gJxl, JxlEncoderAddImageFrame)                                                                           \
    X(gJxl, JxlEncoderCloseBoxes)                                                                              \
    X(gJxl, JxlEncoderCloseInput)                                                                              \
    X(gJxl, JxlEncoderCreate)                                                                                  \
    X(gJxl, JxlEncoderDestroy)                                                                                 \
    X(gJxl, JxlEncoderFrameSettingsCreate)                                                                     \
    X(gJxl, JxlEncoderInitBasicInfo)                                                                           \
    X(gJxl, JxlEncoderProcessOutput)                                                                           \
    X(gJxl, JxlEncoderSetBasicInfo)                                                                            \
    X(gJxl, JxlEncoderSetColorEncoding)                                                                        \
    X(gJxl, JxlEncoderSetFrameDistance)                                                                        \
    X(gJxl, JxlEncoderSetFrameLossless)                                                                        \
    X(gJxl, JxlEncoderSetParallelRunner)                                                                       \
    X(gJxl, JxlEncoderUseBoxes)                                                                                \
    X(gJxl, JxlSignatureCheck)                                                                                 \
    X(gJxlThreads, JxlResizableParallelRunner)                                                                 \
    X(gJxlThreads, JxlResizableParallelRunnerCreate)                                                           \
    X(gJxlThreads, JxlResizableParallelRunnerDestroy)                                                          \
    X(gJxlThreads, JxlResizableParallelRunnerSetThreads)                                                       \
    X(gJxlThreads, JxlResizableParallelRunnerSuggestThreads)                                                   \
    X(gJxlThreads, JxlThreadParallelRunner)                                                                    \
    X(gJxlThreads, JxlThreadParallelRunnerCreate)                                                              \
    X(gJxlThreads, JxlThreadParallelRunnerDefaultNumWorkerThreads)                                             \
    X(gJxlThreads, JxlThreadParallelRunnerDestroy)

#define TVQ_RSVG_FUNCTIONS(X)                                                                                 \
    X(gRsvg, g_error_free)                                                                                     \
    X(gRsvg, g_file_new_for_path)                                                                              \
    X(gRsvg, g_object_unref)                                                                                   \
    X(gRsvg, rsvg_handle_get_intrinsic_dimensions)                                                             \
    X(gRsvg, rsvg_handle_get_intrinsic_size_in_pixels)                                                         \
    X(gRsvg, rsvg_handle_new_from_data)                                                                        \
    X(gRsvg, rsvg_handle_new_from_gfile_sync)                                                                  \
    X(gRsvg, rsvg_handle_render_document)                                                                      \
    X(gRsvg, rsvg_handle_set_dpi)

#define TVQ_LAZY_FUNCTIONS(X) TVQ_HEIF_FUNCTIONS(X) TVQ_AVIF_FUNCTIONS(X) TVQ_JXL_FUNCTIONS(X) TVQ_RSVG_FUNCTIONS(X)

// One slot per function: null until the function is first called.
#define TVQ_LAZY_SLOT(library, name) __attribute__((visibility("hidden"))) void* tvq_lazy_slot_##name = nullptr;
extern "C"
{
    TVQ_LAZY_FUNCTIONS(TVQ_LAZY_SLOT)
}

namespace
{
struct LazyFunction
{
    void** slot;
    const char* name;
    LazyLibrary* library;
};

#define TVQ_LAZY_ENTRY(library, name) {&tvq_lazy_slot_##name, #name, &library},
const LazyFunction kFunctions[] = {TVQ_LAZY_FUNCTIONS(TVQ_LAZY_ENTRY)};

std::mutex gLoading;

[[noreturn]] void Missing(const char* what, const char* name)
{
    std::fprintf(stderr, "cannot load %s for %s: %s\n", what, name, dlerror());
    std::abort();
}
} // namespace

// Called by a stub whose slot is still empty, with the slot; returns the function to jump to. The
// libraries are installed with the program, so a missing one is a broken installation.
extern "C" __attribute__((visibility("hidden"))) void* tvq_lazy_resolve(void** slot)
{
    const LazyFunction* function = nullptr;
    for (const LazyFunction& f : kFunctions)
    {
        if (f.slot == slot)
            function = &f;
    }
    if (!function)
        std::abort();
    std::lock_guard<std::mutex> lock(gLoading);
    LazyLibrary& library = *function->library;
    if (!library.handle)
    {
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle)
            Missing(library.soname, function->name);
    }
    void* address = dlsym(library.handle, function->name);
    if (!address)
        Missing(function->name, library.soname);
    __atomic_store_n(slot, address, __ATOMIC_RELEASE);
    return address;
}

// The stubs: a filled slot is a plain indirect jump. An empty one goes to the resolver, which
// keeps every argument register (integer, vector and the vector count of variadic calls in rax).
__asm__(".text\n"
        ".p2align 4\n"
        "tvq_lazy_resolve_and_jump:\n"
        "  pushq %rdi\n"
        "  pushq %rsi\n"
        "  pushq %rdx\n"
        "  pushq %rcx\n"
        "  pushq %r8\n"
        "  pushq %r9\n"
        "  pushq %rax\n"
        "  subq $128, %rsp\n"
        "  movdqu %xmm0, 0(%rsp)\n"
        "  movdqu %xmm1, 16(%rsp)\n"
        "  movdqu %xmm2, 32(%rsp)\n"
        "  movdqu %xmm3, 48(%rsp)\n"
        "  movdqu %xmm4, 64(%rsp)\n"
        "  movdqu %xmm5, 80(%rsp)\n"
        "  movdqu %xmm6, 96(%rsp)\n"
        "  movdqu %xmm7, 112(%rsp)\n"
        "  movq %r11, %rdi\n"
        "  call tvq_lazy_resolve\n"
        "  movq %rax, %r11\n"
        "  movdqu 0(%rsp), %xmm0\n"
        "  movdqu 16(%rsp), %xmm1\n"
        "  movdqu 32(%rsp), %xmm2\n"
        "  movdqu 48(%rsp), %xmm3\n"
        "  movdqu 64(%rsp), %xmm4\n"
        "  movdqu 80(%rsp), %xmm5\n"
        "  movdqu 96(%rsp), %xmm6\n"
        "  movdqu 112(%rsp), %xmm7\n"
        "  addq $128, %rsp\n"
        "  popq %rax\n"
        "  popq %r9\n"
        "  popq %r8\n"
        "  popq %rcx\n"
        "  popq %rdx\n"
        "  popq %rsi\n"
        "  popq %rdi\n"
        "  jmp *%r11\n");

#define TVQ_LAZY_STUB(library, name)                                                                          \
    __asm__(".text\n"                                                                                          \
            ".p2align 4\n"                                                                                     \
            ".globl " #name "\n"                                                                               \
            ".type " #name ", @function\n" #name ":\n"                                                         \
            "  movq tvq_lazy_slot_" #name "(%rip), %r11\n"                                                     \
            "  testq %r11, %r11\n"                                                                             \
            "  jz 1f\n"                                                                                        \
            "  jmp *%r11\n"                                                                                    \
            "1:\n"                                                                                             \
            "  leaq tvq_lazy_slot_" #name "(%rip), %r11\n"                                                     \
            "  jmp tvq_lazy_resolve_and_jump\n"                                                                \
            ".size " #name ", .-" #name "\n");
TVQ_LAZY_FUNCTIONS(TVQ_LAZY_STUB)
