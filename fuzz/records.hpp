#pragma once
// The records the record harness reads, in the order of the harness's first
// byte (the seed generator writes one seed per record in this order).
#include <tuple>
#include <type_traits>

#include "automation/server/parameter/batch_params.hpp"
#include "automation/server/parameter/bitmap_params.hpp"
#include "automation/server/parameter/connect_params.hpp"
#include "automation/server/parameter/export_params.hpp"
#include "automation/server/parameter/filter_params.hpp"
#include "automation/server/parameter/input_params.hpp"
#include "automation/server/parameter/library_params.hpp"
#include "automation/server/parameter/material_export_params.hpp"
#include "automation/server/parameter/menu_params.hpp"
#include "automation/server/parameter/new_graph_params.hpp"
#include "automation/server/parameter/node_add_params.hpp"
#include "automation/server/parameter/param_set_params.hpp"
#include "automation/server/parameter/path_params.hpp"
#include "automation/server/parameter/render_params.hpp"
#include "automation/server/parameter/run_params.hpp"
#include "automation/server/parameter/save_params.hpp"
#include "automation/server/parameter/screenshot_params.hpp"
#include "core/annotations_json.hpp"
#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/value_json.hpp"
#include "engine/canvas_records.hpp"
#include "engine/edit_records.hpp"
#include "engine/reply_records.hpp"
#include "formats/material/manifest.hpp"

namespace olv::fuzz {

using FuzzRecords = std::tuple<
    // documents and their parts (a whole graph is only ever written)
    Value, Curve, Gradient, BaseParameters, Node, Connection, ExposedParameter, GraphAttributes, GraphPreset,
    GraphPort, GraphInstance, FunctionNode, FunctionGraph, PatternNode, PatternGraph,
    // annotations
    Frame, Comment, Pin, CanvasAnnotations,
    // edits, clipboard and canvas targets
    PatternEdit, FunctionEdit, FunctionGraphTarget, EmbeddedClipboard, Clip,
    // replies the engine reads back
    EvaluationEnvironment, HistorySettings, View2dState, View3dState, NodePortRef, MaterialAssignment, AnnotationRef,
    FunctionVariable,
    // the material manifest
    Manifest,
    // tool parameters of the control server
    BatchParams, BitmapParams, ConnectParams, ExportParams, FilterParams, InputParams, LibraryParams,
    MaterialExportParams, MenuParams, NewGraphParams, NodeAddParams, ParamSetParams, PathParams, RenderParams,
    RunParams, SaveParams, ScreenshotParams>;

}  // namespace olv::fuzz

namespace olv::fuzz {

// The harness's first byte for record T.
template <class T, class Tuple = FuzzRecords, std::size_t I = 0>
consteval std::size_t record_index() {
  if constexpr (std::is_same_v<T, std::tuple_element_t<I, Tuple>>) return I;
  else return record_index<T, Tuple, I + 1>();
}

}  // namespace olv::fuzz
