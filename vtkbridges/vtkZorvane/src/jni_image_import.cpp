// JNI functions of the Java class vtk.vtkImageImportZorvane.
#include <jni.h>

#include <cstdio>
#include <memory>

#include "jni_common.h"
#include "vtkImageImportZorvane.h"
#include "vtk_vtkImageImportZorvane.h"
#include "zvjni/array_ops.h"
#include "zvjni/checked_jsize.h"
#include "zvjni/exceptions.h"
#include "zvjni/new_array.h"
#include "zvjni/pinned.h"

using zv::vtkbridge::boundary;

namespace {

vtkImageImportZorvane* importerOf(JNIEnv* env, jobject object, const char* function) {
  auto* importer = zv::vtkbridge::vtkObjectOf<vtkImageImportZorvane>(env, object);
  if (!importer) std::fprintf(stderr, "ERROR: %s: vtkObjectNotFound\n", function);
  return importer;
}

// Copies a whole Java array into a slice; its byte count is the array's
// length times its own element size, whatever the importer's element kind.
template <typename Array>
jint addSlice(JNIEnv* env, jobject object, jint slice, Array data, const char* function) {
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    if (!importer) return -1;
    if (!data) {
      std::fprintf(stderr, "ERROR: %s: null array\n", function);
      return -1;
    }
    zv::jni::CriticalPinned<Array, zv::jni::Access::ReadOnly> elements(env, data);
    if (elements.failed()) {
      std::fprintf(stderr, "ERROR: %s: GetPrimitiveArrayCritical outOfMemory\n", function);
      return -1;
    }
    using Element = typename zv::jni::ArrayOps<Array>::Element;
    const int64_t bytes = static_cast<int64_t>(elements.size()) * static_cast<int64_t>(sizeof(Element));
    return importer->addSlice(slice, bytes, elements.data());
  });
}

// A new Java array holding one slice, element by element.
template <typename Array>
jobject sliceArray(JNIEnv* env, jsize count, const char* bytes) {
  using Element = typename zv::jni::ArrayOps<Array>::Element;
  Array array = zv::jni::newArrayFrom<Array>(env, count, reinterpret_cast<const Element*>(bytes));
  if (!array) std::fputs("ERROR: getSlice: null array returned by Java", stderr);
  return array;
}

}  // namespace

ZV_VTK_CLASS_EXPORTS(vtkImageImportZorvane)

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_prepareImportBuffer_11234(JNIEnv* env, jobject object, jint x,
                                                                                jint y, jint z, jint dataSize) {
  constexpr const char* function = "vtkImageImportZorvane_prepareImportBuffer";
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    if (!importer) return -1;
    // Only a code of the table may become a DataSize; a refused prepare
    // leaves no buffer, like every other refusal of it.
    if (!vtkImageImportZorvane::isDataSizeCode(dataSize)) {
      importer->cleanMemory();
      std::fprintf(stderr, "ERROR: vtkImageImportZorvane::prepareImportBuffer: invalid data size %d\n",
                   static_cast<int>(dataSize));
      return -1;
    }
    return importer->prepareImportBuffer(x, y, z, static_cast<vtkImageImportZorvane::DataSize>(dataSize));
  });
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_addByteSlice_11234(JNIEnv* env, jobject object, jint slice,
                                                                         jbyteArray data) {
  return addSlice(env, object, slice, data, "vtkImageImportZorvane_addByteSlice");
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_addShortSlice_11234(JNIEnv* env, jobject object, jint slice,
                                                                          jshortArray data) {
  return addSlice(env, object, slice, data, "vtkImageImportZorvane_addShortSlice");
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_addIntSlice_11234(JNIEnv* env, jobject object, jint slice,
                                                                        jintArray data) {
  return addSlice(env, object, slice, data, "vtkImageImportZorvane_addIntSlice");
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_copyImage_11234(JNIEnv* env, jobject object, jint from, jint to) {
  constexpr const char* function = "vtkImageImportZorvane_copyImage";
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    return importer ? importer->copyImage(from, to) : -1;
  });
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_swapImages_11234(JNIEnv* env, jobject object, jint a, jint b) {
  constexpr const char* function = "vtkImageImportZorvane_swapImages";
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    return importer ? importer->swapImages(a, b) : -1;
  });
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_importAllSlices_11234(JNIEnv* env, jobject object,
                                                                            jint giveAway) {
  constexpr const char* function = "vtkImageImportZorvane_importAllSlices";
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    return importer ? importer->importAll(giveAway) : -1;
  });
}

JNIEXPORT jint JNICALL Java_vtk_vtkImageImportZorvane_cleanMemory_11234(JNIEnv* env, jobject object) {
  constexpr const char* function = "vtkImageImportZorvane_cleanMemory";
  return boundary(env, function, jint{-1}, [&]() -> jint {
    vtkImageImportZorvane* importer = importerOf(env, object, function);
    return importer ? importer->cleanMemory() : -1;
  });
}

JNIEXPORT jobject JNICALL Java_vtk_vtkImageImportZorvane_getSlice(JNIEnv* env, jobject object, jint slice) {
  return boundary(env, "vtkImageImportZorvane_getSlice", jobject{nullptr}, [&]() -> jobject {
    vtkImageImportZorvane* importer = importerOf(env, object, "getSlice");
    jobject result = nullptr;
    if (importer) {
      const int e = importer->getDataTypeSize();
      const auto count = zv::jni::toJsize(static_cast<int64_t>(importer->getX()) * importer->getY());
      std::unique_ptr<char[]> copy(static_cast<char*>(importer->getSlice(slice)));
      if (e != 1 && e != 2 && e != 4) {
        std::fprintf(stderr, "ERROR: getSlice: unexpected data type %d", e);
      } else if (!count) {
        std::fputs("ERROR: getSlice: the slice is too large for a Java array. ", stderr);
      } else if (!copy) {
        std::fputs("ERROR: getSlice: GetScalarPointer returned NULL. ", stderr);
      } else if (e == 1) {
        result = sliceArray<jbyteArray>(env, *count, copy.get());
      } else if (e == 2) {
        result = sliceArray<jshortArray>(env, *count, copy.get());
      } else {
        result = sliceArray<jintArray>(env, *count, copy.get());
      }
    }
    std::fflush(stderr);
    return result;
  });
}
